// The tables of what the tournament search learns about quiet moves, each
// search thread's own (search/searchthread.h); search/history.h reads and
// writes them.
#pragma once

#include <cstdint>

#include "board/defs.h"

// A moved piece of a colour on its target square: the index of the
// countermoves.
constexpr int PIECE_TO_SIZE = 2 * PIECE_TYPES * SQUARE_COUNT;

struct MoveHistory {
  Move killers[MAX_PLY + 1][2];
  int16_t by_squares[2][HISTORY_SIZE];
  Move countermove[PIECE_TO_SIZE];
};
