// The recursive search: fail-hard alpha-beta with a horizon node that probes
// the transposition table and runs a capture search.
#pragma once

#include <csetjmp>
#include <cstdint>

#include "board/defs.h"

constexpr int MATE_SCORE = 10000;
constexpr int QUIESCENCE_BUDGET = 49;
constexpr int PV_BONUS = 10000000;
constexpr int PICK_FLOOR = -20000;
constexpr int POLL_MASK = 1023;  // the clock is read every 1024 nodes
constexpr int INFINITE_SCORE = 200000;
// Nodes at this ply stop and evaluate: their children would need per-ply
// table entries past the end.
constexpr int LAST_PLY = MAX_PLY - 1;

extern Move pv[MAX_PLY][MAX_PLY];
extern int pv_length[MAX_PLY];
extern int follow_pv;
extern int nodes;
extern int qnodes;
extern int max_quiescent_depth;

extern uint32_t start_time;
extern uint32_t stop_time;
extern int search_aborted;
extern std::jmp_buf abort_point;

int AlphaBeta(int depth, int alpha, int beta);
int Quiescence(int alpha, int beta, int qdepth);
void PickNextMove(int i);
void CheckTime();
