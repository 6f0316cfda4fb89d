/*
 * Holds the start-up settings with their initial values, and finds an evaluation's number by its
 * name.
 */
#include "platform/settings.h"

#include <cstring>

int tt_size_mb = TT_DEFAULT_MB;
const char DEFAULT_BOOK_FILENAME[] = "iccf10k.vbk";
char book_filename[BOOK_FILENAME_SIZE];
int ini_place = PLACE_NONE;
char ini_path[DATA_PATH_SIZE];
int book_place = PLACE_NONE;
char book_path[DATA_PATH_SIZE];
int search_mode = SEARCH_CLASSIC;
int tournament_eval = EVAL_CLASSIC;
// The order must follow the EVAL_ constants, because EvaluationNamed returns the index as the
// number.
const char* const EVAL_NAMES[EVAL_COUNT + 1] = {"classic", "tapered", "nnue", nullptr};

int EvaluationNamed(const char* name) {
  for (int eval = 0; eval < EVAL_COUNT; ++eval)
    if (std::strcmp(name, EVAL_NAMES[eval]) == 0) return eval;
  return -1;
}
