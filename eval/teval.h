// The tournament search's own evaluation: tapered between middlegame and
// endgame by the material on the board, with mobility, passed pawns, king
// safety, threats and endgame knowledge. Scores are from the side to move's
// point of view, in points (pawn = 80), like Evaluate's. Its weights are in
// teval_weights.h.
#pragma once

#include "eval/teval_weights.h"

// The game phase runs from 0 (kings and pawns) to 24 (all pieces on).
constexpr int PHASE_MAX = 24;
// The endgame half of a score is scaled by a factor out of this, smaller
// where the side ahead cannot, or hardly can, win.
constexpr int SCALE_NORMAL = 64;

int EvaluateTapered();

// How a score was made, for the tuner: from white's point of view, the score
// is the linear form
//   (mg * phase + eg * scale / SCALE_NORMAL * (PHASE_MAX - phase)) / PHASE_MAX
// where mg and eg sum count[i] times the pair i of the weights (white's
// count minus black's, the side to move's tempo included). Where a rule and
// no weight sets the score (a draw by material, a lone king against mating
// material, an ending known to be drawn) or the score is cut to
// STATIC_SCORE_LIMIT, `fixed` is set and the score, from white's point of
// view, is `extra`.
struct TaperedTrace {
  int count[TAPERED_WEIGHT_COUNT];
  int phase;
  int scale;
  bool fixed;
  int extra;
};

// EvaluateTapered's score, and how it was made.
int TraceTapered(TaperedTrace* trace);
