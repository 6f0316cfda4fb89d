/*
 * Gives each start-up setting the value it holds until the front end writes another.
 */
#include "platform/settings.h"

int tt_size_mb = TT_DEFAULT_MB;
const char DEFAULT_BOOK_FILENAME[] = "iccf10k.vbk";
// Starts empty: the default name is not copied here.
char book_filename[BOOK_FILENAME_SIZE];
int ini_place = PLACE_NONE;
char ini_path[DATA_PATH_SIZE];
int book_place = PLACE_NONE;
char book_path[DATA_PATH_SIZE];
int search_mode = SEARCH_CLASSIC;
int tournament_eval = EVAL_CLASSIC;
