// Pseudo-legal move generation into the current ply's block of move_list.
#pragma once

#include "board/defs.h"

// Ordering scores given at generation time.
constexpr int CAPTURE_SCORE_BASE = 100000;
constexpr int EN_PASSANT_SCORE = 99999;
constexpr int PROMOTION_SCORE_BASE = 1000000;

void GenerateMoves();
void GenerateCaptures();
void GeneratePawnMoves();
void GeneratePieceMoves();
void AddPromotions(int from, int to, int flags);
