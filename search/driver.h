// Choosing the engine's move: the book first, then iterative deepening.
#pragma once

constexpr int OUTPUT_CONSOLE = 1;
constexpr int OUTPUT_XBOARD = 2;
constexpr int DEFAULT_MAX_DEPTH = 6;
constexpr int DEFAULT_TIME_LIMIT_MS = 10000000;
constexpr int BOOK_MAX_HPLY = 20;

extern int max_depth;
extern int time_limit_ms;

// Ceilings that no command can lift, for a host that runs the engine on input
// it does not trust (the fuzz targets): a search deepens at most to
// search_depth_ceiling, and an iteration that has visited search_node_ceiling
// nodes stops as if its time were up. 0 leaves a ceiling off, as the program
// does.
extern int search_depth_ceiling;
extern int search_node_ceiling;

void SearchBestMove(int output_mode);
// Clears what one search leaves for the next: the principal variation, the
// history scores, the node counts and the per-iteration figures. The table
// and the clock are left alone.
void ResetSearchState();
