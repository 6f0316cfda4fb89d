// What both searches share as they run: the line table, the node counters,
// the clock poll and its abort point, and the node limit's pool. Each
// search thread has its own line table, counters and abort point.
#pragma once

#include <csetjmp>
#include <cstdint>

#include "board/defs.h"

constexpr int POLL_MASK = 1023;  // the clock is read every 1024 nodes

extern constinit thread_local Move pv[MAX_PLY][MAX_PLY];
extern constinit thread_local int pv_length[MAX_PLY];
extern constinit thread_local int follow_pv;
extern constinit thread_local int nodes;
extern constinit thread_local int qnodes;
extern constinit thread_local int max_quiescent_depth;

extern uint32_t start_time;
extern uint32_t stop_time;
// The clock reading the time limits count from: the start of the call, or
// the "ponderhit" of a search that pondered.
extern uint32_t clock_start_time;
extern constinit thread_local int search_aborted;
extern constinit thread_local std::jmp_buf abort_point;

// The clock poll: ends the search (a jump to abort_point) on time, on a
// "stop" read from the input, at the node limit or the node ceiling; in a
// helper, once the calling thread has asked the helpers to stop.
void CheckTime();
// "ponderhit": the limits of time start counting now.
void StartPonderedClock();

// The nodes this thread may still search of the lot its node limit granted:
// the clock is read every 1024 nodes of each counter, and also whenever the
// lot is spent, so that a node limit holds to the node. Without a limit the
// lot is too large to run out before the counters' own polls come.
extern constinit thread_local int nodes_to_poll;
inline void PollAfterCount(int counter) {
  if (--nodes_to_poll == 0 || (counter & POLL_MASK) == 0) CheckTime();
}

// A node limit holds to the node for any number of threads: the threads draw
// the nodes they may search from one shared pool, in lots that shrink as the
// pool empties, and a thread whose lot is spent polls for the next. No thread
// searches a node the pool did not grant, so a search never passes its
// limit; once the pool is empty each thread ends with its lot, so the
// search counts its limit to the node. FillNodePool, before a search's
// threads start, fills it from search_node_limit.
constexpr int NO_LIMIT_POLL_DISTANCE = 1 << 30;
void FillNodePool(int thread_count);
// The next lot for the calling thread, its nodes to the next poll: 0 once
// the pool is empty, NO_LIMIT_POLL_DISTANCE without a limit.
int DrawNodes();
// Whether the search had a node limit and its pool is empty: its helpers
// then end by themselves within their lots.
bool NodePoolSpent();

// The helpers' side of the poll: each thread's count of the search so far,
// published at its polls, and the calling thread's word to stop.
void PublishThreadNodes();
long long PublishedNodes(int index);
void ClearPublishedNodes();
void SetHelpersStop(bool stop);
