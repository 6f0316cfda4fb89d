// Choosing the engine's move: the book first, then iterative deepening.
#pragma once

#include <cstdint>

#include "board/defs.h"
#include "platform/settings.h"

// A search that prints nothing (xboard's "nopost", its "hint", the
// command-line bench).
constexpr int OUTPUT_SILENT = 0;
constexpr int OUTPUT_CONSOLE = 1;
constexpr int OUTPUT_XBOARD = 2;
constexpr int OUTPUT_UCI = 3;
constexpr int DEFAULT_MAX_DEPTH = 6;
constexpr int DEFAULT_TIME_LIMIT_MS = 10000000;
constexpr int BOOK_MAX_HPLY = 20;

extern int max_depth;
extern int time_limit_ms;

// The tournament search's aim for one move under a clock, in milliseconds:
// it starts no iteration it is unlikely to finish before then, and
// time_limit_ms stays the limit it never passes. 0: no aim, search to the
// limits (fixed time or depth). The classical search does not read it.
extern int time_target_ms;

// Ceilings that no command can lift, for a host that runs the engine on input
// it does not trust (the fuzz targets): a search deepens at most to
// search_depth_ceiling, an iteration that has visited search_node_ceiling
// nodes stops as if its time were up, and no search runs more threads than
// search_thread_ceiling. 0 leaves a ceiling off, as the program does.
extern int search_depth_ceiling;
extern int search_node_ceiling;
extern int search_thread_ceiling;

// A limit on the nodes of the whole call, all iterations together (the UCI
// "go nodes"); 0 for none. The clock poll checks it, so a search may pass it
// by up to the poll's interval. nodes_before_iteration holds the nodes of
// the iterations already finished in the call.
extern long long search_node_limit;
extern long long nodes_before_iteration;

// Set by the UCI driver before a search, each left at its default (0, or 1
// line) by the others. search_pondering: the search thinks on the
// opponent's time, without a clock until StartPonderedClock. multipv_lines:
// the best lines reported per iteration (the tournament search and the
// classical one alike search the root again without the moves already
// reported). mate_search_moves: deepening ends once a mate in that many
// moves is found.
extern int search_pondering;
extern int multipv_lines;
extern int mate_search_moves;
constexpr int MAX_MULTIPV = 32;
// Set in UCI mode: a search of more than a second names the root move it
// is on, at most once a second.
extern constinit thread_local int report_root_moves;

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

// "ponderhit": the limits of time start counting now.
void StartPonderedClock();
// The root move that the search is about to search, once it is made.
void NoteRootMove(Move move);
// Clears what one search leaves for the next: the principal variation, the
// history scores, the node counts and the per-iteration figures. The table
// and the clock are left alone.
void ResetSearchState();
// One iteration of the tournament search at `depth`, its window centred on
// the previous iteration's score and widened where the score falls out of
// it, until the score lies inside: the score of a search with the full
// window.
int AspirationSearch(int depth, int last_score);
