// Attacks, legality, repetition and the end of the game.
#pragma once

#include "board/defs.h"

int SquareAttacked(int square, int by);
int InCheck(int color);
int IsLegalMove(Move move);
int RepetitionCount();
int CheckGameEnd();
