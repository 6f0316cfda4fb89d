// Scores, as both searches and everything that reports them read them:
// points from the side to move's point of view (a pawn is 80), a mate at
// ply p scoring MATE_SCORE - p for the winner.
#pragma once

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
// The window of every iteration without aspiration, wider than any score.
constexpr int INFINITE_SCORE = 200000;
