// Helper threads of the tournament search: they search the same root at
// staggered depths beside the thread that called the search, and share
// nothing with it but the deep table, the stop signal and the node pool.
// What they find reaches the calling thread through the table only; it
// alone decides the move and reports. They live in a pool from the first
// search that asks for them to the end of the program, each keeping its
// own state (search/searchthread.h) from one search to the next. The
// classical search always runs alone.
#pragma once

#include "search/limits.h"

// The threads a tournament search runs, the calling one included (UCI
// "Threads", xboard "cores"); set between searches only.
extern int search_threads;
int ClampSearchThreads(int count);

// Wakes count - 1 helpers on the current position, deepening to last_depth
// at most (which may lie past the caller's own last depth: the caller's end
// ends the search); the caller has prepared the tournament search and
// filled the node pool (search/poll.h), and its settings stay as they are
// until StopHelpers. A count of 1 wakes none.
void StartHelpers(int count, int last_depth);
// Tells the helpers to stop (or, when the node pool is spent, lets them
// spend their lots) and waits until all are idle; nothing when none run.
void StopHelpers();
// The nodes the helpers of the current (or last) search have counted so
// far; 0 with one thread.
long long HelperNodes();
// What the helpers of the last search did, read once it has ended (the
// tests hold the threads to their rules with them): helper index's own
// count (1 .. threads - 1; 0 for any other); whether it ended its search
// by itself, before the calling thread ended the search; and the most
// nodes any helper counted after it was asked to stop.
long long HelperNodeCount(int index);
bool HelperEndedByItself(int index);
long long MostHelperNodesAfterStop();
// For the tests: helper index's own state while the pool holds it (read
// between searches only), and a call each helper makes on its own thread
// once it has taken the root position, before it searches.
struct SearchThread;
const SearchThread* HelperThreadState(int index);
void SetHelperStartHook(void (*hook)(int index));
