// Helper threads of the tournament search: they search the same root at
// staggered depths beside the thread that called the search, and share
// nothing with it but the deep table and the stop signal. What they find
// reaches the calling thread through the table only; it alone decides the
// move and reports. The classical search always runs alone.
#pragma once

constexpr int MIN_SEARCH_THREADS = 1;
constexpr int MAX_SEARCH_THREADS = 256;

// The threads a tournament search runs, the calling one included (UCI
// "Threads", xboard "cores"); set between searches only.
extern int search_threads;
int ClampSearchThreads(int count);

// 0 on the thread that called the search (and everywhere outside one),
// 1.. on the helpers.
extern constinit thread_local int helper_index;

// Starts count - 1 helpers on the current position, deepening to
// last_depth at most; the caller has prepared the tournament search (its
// settings stay as they are until StopHelpers). A count of 1 starts none.
void StartHelpers(int count, int last_depth);
// Tells the helpers to stop and waits until all have; nothing when none
// run.
void StopHelpers();
// The nodes the helpers of the current (or last) search have counted so
// far; 0 with one thread.
long long HelperNodes();
// A helper's clock poll: publishes its count and leaves its search once the
// calling thread has asked the helpers to stop, or once all threads
// together have passed the search's node limit.
void PollHelper();
// The calling thread's poll publishes its nodes of the call for the
// helpers' node limit test (nothing when no helper runs).
void PublishCallerNodes(long long count);
