// Choosing the engine's move: the book first, then iterative deepening.
#pragma once

#include <cstdint>

#include "board/defs.h"
#include "platform/settings.h"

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
// search_depth_ceiling, and an iteration that has visited search_node_ceiling
// nodes stops as if its time were up. 0 leaves a ceiling off, as the program
// does.
extern int search_depth_ceiling;
extern int search_node_ceiling;

// A limit on the nodes of the whole call, all iterations together (the UCI
// "go nodes"); 0 for none. The clock poll checks it, so a search may pass it
// by up to the poll's interval. nodes_before_iteration holds the nodes of
// the iterations already finished in the call.
extern long long search_node_limit;
extern long long nodes_before_iteration;

void SearchBestMove(int output_mode);
// The score of the last iteration SearchBestMove finished, from the side to
// move's point of view (0 after a book move or before the first iteration).
extern int search_score;

// One UCI line for a finished iteration, with the line of play of pv[0]; a
// mate score is given as mate in moves, others in centipawns. Every search
// that speaks UCI prints its iterations here.
void PrintUciIteration(int depth, int seldepth, int score, long long node_count, uint32_t elapsed_ms);
// The UCI note that the move comes from the opening book.
void PrintUciBookMove(Move move);
// Clears what one search leaves for the next: the principal variation, the
// history scores, the node counts and the per-iteration figures. The table
// and the clock are left alone.
void ResetSearchState();
