// The static evaluation written straight from its description: two passes
// over the 64 squares, a pawn scan, and the king's neighbourhood judged with
// the attacker scan. The equivalence tests hold Evaluate against it.
#pragma once

#include "eval/eval.h"
#include "reference_board.h"

struct RefEvalTerms {
  int score;
  int material[2];
  int endgame;
  int pawn_count[2];
  int pawns_on_file[2][PAWN_FILES];
  int pawn_rank[2][PAWN_FILES];
};

RefEvalTerms RefEvaluate(const RefPosition& p);
int RefKingSafety(const RefPosition& p, int color);
