// Choosing the engine's move: the book first, then iterative deepening.
#pragma once

#include <cstdint>

#include "board/defs.h"
#include "platform/settings.h"
// The limits a driver sets before it calls the search.
#include "search/limits.h"

// A search that prints nothing (xboard's "nopost", its "hint", the
// command-line bench).
constexpr int OUTPUT_SILENT = 0;
constexpr int OUTPUT_CONSOLE = 1;
constexpr int OUTPUT_XBOARD = 2;
constexpr int OUTPUT_UCI = 3;
constexpr int BOOK_MAX_HPLY = 20;

void SearchBestMove(int output_mode);

// One search as a protocol asks for it, beside the limits its clock rules
// set (max_depth, time_limit_ms, time_target_ms): SearchFor applies it for
// the one call and puts every setting back to its default afterwards, so
// that no driver sets and restores them by hand.
struct InputPollRules;
struct SearchRequest {
  int output_mode = OUTPUT_SILENT;
  // An analysis looks at the position itself: no book, never a level.
  bool analysis = false;
  // Advice (a hint): never a level's choice.
  bool full_strength = false;
  // Thinking on the opponent's time, without a clock until "ponderhit".
  bool pondering = false;
  // Answer only once the interface ends the search (an analysis), even
  // when the depth runs out first.
  bool wait_for_stop = false;
  bool report_root_moves = false;
  int mate_moves = 0;
  long long node_limit = 0;
  // The input is read while the search runs, by these rules (none: not).
  const InputPollRules* input_polling = nullptr;
  // Lines that wait when the search begins stay for the protocol's loop.
  bool keep_waiting_lines = false;
};
void SearchFor(const SearchRequest& request);
// The score of the last iteration SearchBestMove finished, from the side to
// move's point of view (0 after a book move or before the first iteration).
extern int search_score;

// Clears what one search leaves for the next: the principal variation, the
// history scores, the node counts and the per-iteration figures. The table
// and the clock are left alone.
void ResetSearchState();
