// The recursive search: fail-hard alpha-beta with a horizon node that probes
// the transposition table and runs a capture search.
#pragma once

#include "board/defs.h"
// The line table, the counters and the clock poll that this search shares
// with the tournament search, and the scores of both.
#include "search/poll.h"
#include "search/score.h"

constexpr int QUIESCENCE_BUDGET = 49;
constexpr int PV_BONUS = 10000000;
constexpr int PICK_FLOOR = -20000;
// Nodes at this ply stop and evaluate: their children would need per-ply
// table entries past the end.
constexpr int LAST_PLY = MAX_PLY - 1;
// The classical search's own ceiling: it evaluates at this ply and
// deepens no further.
constexpr int CLASSIC_MAX_PLY = 32;
constexpr int CLASSIC_LAST_PLY = CLASSIC_MAX_PLY - 1;

int AlphaBeta(int depth, int alpha, int beta);
int Quiescence(int alpha, int beta, int qdepth);
void PickNextMove(int i);
