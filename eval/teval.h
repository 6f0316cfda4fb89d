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

// How a score was made, for the tuner: the score is the linear form
//   (mg * phase + eg * scale / SCALE_NORMAL * (PHASE_MAX - phase)) / PHASE_MAX
// where mg and eg sum count[i] times the pair i of the weights (white's
// count minus black's, the side to move's tempo included), plus `extra`
// (the endgame knowledge that is no weight), all from white's point of view.
// A position that is a draw by its material has `drawn` set and scores 0.
struct TaperedTrace {
  int count[TAPERED_WEIGHT_COUNT];
  int phase;
  int scale;
  int extra;
  bool drawn;
};

// EvaluateTapered's score, and how it was made.
int TraceTapered(TaperedTrace* trace);
