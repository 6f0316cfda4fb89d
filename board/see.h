// Static exchange evaluation: what a capture wins or loses once every piece
// that bears on its target square has taken part, cheapest first.
#pragma once

#include "board/defs.h"

// Piece values of the exchange count, pawn = 80 as in the evaluation; the
// king's is larger than everything else together, so it recaptures last
// and never into a square the other side still covers.
extern const int exchange_value[PIECE_TYPES];

// The material balance of `move` for the side making it, after the best
// sequence of recaptures on its target square for both sides (either may
// stop taking). A move that takes nothing starts at zero.
int StaticExchange(Move move);
