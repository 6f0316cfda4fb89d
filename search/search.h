// The recursive search: fail-hard alpha-beta with a horizon node that probes
// the transposition table and runs a capture search.
#pragma once

#include <csetjmp>
#include <cstdint>

#include "board/defs.h"

constexpr int MATE_SCORE = 10000;
// Scores past this bound are mates: a mate at ply p scores MATE_SCORE - p for
// the winner, and the tournament table keeps them relative to the node, so
// a bound twice the ply ceiling away covers both. No static score reaches it.
constexpr int MATE_BOUND = MATE_SCORE - 2 * MAX_PLY;
inline bool IsMateScore(int score) { return score >= MATE_BOUND || score <= -MATE_BOUND; }
// The moves to the mate of a mate score: N > 0 when the side to move mates
// in N of its moves, -N when it is mated after N of its moves (0: mated now).
inline int MateInMoves(int score) { return score > 0 ? (MATE_SCORE - score + 1) / 2 : -((MATE_SCORE + score) / 2); }
constexpr int QUIESCENCE_BUDGET = 49;
constexpr int PV_BONUS = 10000000;
constexpr int PICK_FLOOR = -20000;
constexpr int POLL_MASK = 1023;  // the clock is read every 1024 nodes
constexpr int INFINITE_SCORE = 200000;
// Nodes at this ply stop and evaluate: their children would need per-ply
// table entries past the end.
constexpr int LAST_PLY = MAX_PLY - 1;
// The classical search's own ceiling: it evaluates at this ply and
// deepens no further.
constexpr int CLASSIC_MAX_PLY = 32;
constexpr int CLASSIC_LAST_PLY = CLASSIC_MAX_PLY - 1;

// Each search thread's own, like the position it searches.
extern constinit thread_local Move pv[MAX_PLY][MAX_PLY];
extern constinit thread_local int pv_length[MAX_PLY];
extern constinit thread_local int follow_pv;
extern constinit thread_local int nodes;
extern constinit thread_local int qnodes;
extern constinit thread_local int max_quiescent_depth;

extern uint32_t start_time;
extern uint32_t stop_time;
extern constinit thread_local int search_aborted;
extern constinit thread_local std::jmp_buf abort_point;

int AlphaBeta(int depth, int alpha, int beta);
int Quiescence(int alpha, int beta, int qdepth);
void PickNextMove(int i);
void CheckTime();

// The nodes this thread may still search of the lot its node limit granted
// (search/threads.h): the clock is read every 1024 nodes of each counter,
// and also whenever the lot is spent, so that a node limit holds to the
// node. Without a limit the lot is too large to run out before the
// counters' own polls come.
extern constinit thread_local int nodes_to_poll;
inline void PollAfterCount(int counter) {
  if (--nodes_to_poll == 0 || (counter & POLL_MASK) == 0) CheckTime();
}
