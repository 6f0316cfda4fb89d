// What the protocols ask of a search, set before it starts and read by the
// searches, the threads and the driver alike.
#pragma once

constexpr int DEFAULT_MAX_DEPTH = 6;
constexpr int DEFAULT_TIME_LIMIT_MS = 10000000;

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

// A limit on the nodes of the whole call, all iterations and threads
// together (the UCI "go nodes", a level's budget); 0 for none. It holds to
// the node (search/poll.h). nodes_before_iteration holds the calling
// thread's nodes of the iterations already finished in the call.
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

// The threads a tournament search may run, the calling one included.
constexpr int MIN_SEARCH_THREADS = 1;
constexpr int MAX_SEARCH_THREADS = 256;
