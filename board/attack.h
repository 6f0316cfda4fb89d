// Check, legality, repetition and the end of the game: the tests that make
// a move and take it back sit here, above makemove; the attack test that
// making a move asks is board/squareattack.h, which comes with this header.
#pragma once

#include "board/defs.h"
#include "board/squareattack.h"

// Half-moves without a capture or pawn move after which the game is drawn.
constexpr int FIFTY_MOVE_LIMIT = 100;

int InCheck(int color);
// Makes `move` and takes it back: 1 when make accepts it.
int IsLegalMove(Move move);
// The first of ply 0's generated moves that make accepts; NO_MOVE when the
// side to move has none.
Move FirstLegalMove();
// Whether the position generates `move` (at ply 0) and make accepts it: the
// test for a move that comes from outside, such as a book file's.
int IsGeneratedLegalMove(Move move);
int RepetitionCount();
// How often the current position stood on the board before in this game,
// found by its key; the game ends drawn at the third earlier occurrence.
int EarlierOccurrences();
int CheckGameEnd();
