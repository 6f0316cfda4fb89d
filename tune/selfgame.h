// What the data generators' games share: a start of a book line cut at a
// random length and a few random legal moves, and the draw by repetition
// that ends a game. Their random choices come from the engine's generator
// (SeedRandom), so that a seed gives the same games.
#pragma once

#include "board/defs.h"

// A legal move of the side to move, drawn at random; NO_MOVE when it has
// none.
Move RandomLegalMove();
// Whether the position has stood twice before since the last capture or
// pawn move (or the set-up).
bool ThreefoldRepetition();
// A new game from a book line cut at 0 to max_book_plies plies, then
// min_random_plies to min_random_plies + random_plies_spread - 1 random
// legal moves; false when the game would already be over.
bool PlayRandomStart(int max_book_plies, int min_random_plies, int random_plies_spread);
