// Helper threads of the tournament search: they search the same root at
// staggered depths beside the thread that called the search, and share
// nothing with it but the deep table, the stop signal and the node pool.
// What they find reaches the calling thread through the table only; it
// alone decides the move and reports. They live in a pool from the first
// search that asks for them to the end of the program, each keeping its
// own state (search/searchthread.h) from one search to the next. The
// classical search always runs alone.
#pragma once

constexpr int MIN_SEARCH_THREADS = 1;
constexpr int MAX_SEARCH_THREADS = 256;

// The threads a tournament search runs, the calling one included (UCI
// "Threads", xboard "cores"); set between searches only.
extern int search_threads;
int ClampSearchThreads(int count);


// Wakes count - 1 helpers on the current position, deepening to
// last_depth at most (which may lie past the caller's own last depth: the
// caller's end ends the search); the caller has prepared the tournament search (its
// settings stay as they are until StopHelpers). A count of 1 starts none.
void StartHelpers(int count, int last_depth);
// Tells the helpers to stop and waits until all are idle; nothing when none
// run.
void StopHelpers();
// The nodes the helpers of the current (or last) search have counted so
// far; 0 with one thread.
long long HelperNodes();
// Once the calling thread finds the pool empty: waits until every helper
// has spent the lot it holds and ended, so that the search counts its
// limit to the node.
void WaitForHelpersToSpendTheirLots();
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
// A helper's clock poll: publishes its count and leaves its search once the
// calling thread has asked the helpers to stop, or once the search's node
// limit is used up.
void PollHelper();

// A node limit (UCI "go nodes", a level's budget) holds to the node for any
// number of threads: the threads draw the nodes they may search from one
// shared pool, in lots that shrink as the pool empties, and a thread whose
// lot is spent polls for the next. No thread searches a node the pool did
// not grant, so a search never passes its limit, and falls short of it by
// no more than the lots the other threads hold when the last is drawn
// (a few nodes a thread). FillNodePool, before a search's threads start,
// fills it from search_node_limit.
constexpr int NO_LIMIT_POLL_DISTANCE = 1 << 30;
void FillNodePool(int thread_count);
// The next lot for the calling thread, its nodes to the next poll: 0 once
// the pool is empty, NO_LIMIT_POLL_DISTANCE without a limit.
int DrawNodes();
