// Attacks, legality, repetition and the end of the game.
#pragma once

#include "board/defs.h"

// Half-moves without a capture or pawn move after which the game is drawn.
constexpr int FIFTY_MOVE_LIMIT = 100;

int SquareAttacked(int square, int by);
int InCheck(int color);
int IsLegalMove(Move move);
int RepetitionCount();
int CheckGameEnd();
