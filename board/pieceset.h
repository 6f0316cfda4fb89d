// Where the pieces stand, kept beside the board as sets of squares (one bit
// per square, a1 = bit 0). Generation, the key, the evaluation and the attack
// test walk these sets instead of scanning all 64 squares, and taking the
// lowest bit first visits the squares in ascending order, as a scan would.
//
// Every change of a square during play goes through SetSquare or
// EmptySquare, which keep the board and the sets in step. They write a
// square's two bytes in one store: a square read whole right after two
// separate byte stores stalls the processor. Code that writes
// many squares at once (set-up) may write the board and call
// RebuildPieceSets afterwards.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/defs.h"

// piece_set[color][piece]: the squares whose colour byte is `color` and whose
// piece byte is `piece`. Row EMPTY holds squares that a bad set-up letter
// left coloured without a piece: they block rays but attack nothing. The
// NO_COLOR row takes the updates of empty squares, so that no update needs a
// branch; nothing reads it.
extern constinit thread_local uint64_t piece_set[3][PIECE_TYPES];
// color_set[color]: every square whose colour byte is `color`.
extern constinit thread_local uint64_t color_set[3];

inline uint64_t SquareBit(int square) { return uint64_t{1} << square; }
inline int LowestSquare(uint64_t set) { return __builtin_ctzll(set); }
inline int HighestSquare(uint64_t set) { return 63 ^ __builtin_clzll(set); }
inline uint64_t WithoutLowest(uint64_t set) { return set & (set - 1); }

inline uint64_t Occupied() { return color_set[WHITE] | color_set[BLACK]; }

// Takes whatever stands on `square` out of the sets and leaves it empty.
inline void EmptySquare(int square) {
  uint64_t clear = ~SquareBit(square);
  BoardSquare old = board[square];
  piece_set[old.color][old.piece] &= clear;
  color_set[old.color] &= clear;
  board[square] = BoardSquare{EMPTY, NO_COLOR};
}

// Puts (piece, color) on a square that is empty.
inline void FillSquare(int square, int piece, int color) {
  board[square] = BoardSquare{static_cast<int8_t>(piece), static_cast<int8_t>(color)};
  piece_set[color][piece] |= SquareBit(square);
  color_set[color] |= SquareBit(square);
}

// Replaces whatever stands on `square` by (piece, color).
inline void SetSquare(int square, int piece, int color) {
  EmptySquare(square);
  FillSquare(square, piece, color);
}

// The first square, counting from a1, that holds a KING of `color`; -1 when
// there is none.
inline int FindKing(int color) {
  uint64_t kings = piece_set[color][KING];
  return kings ? LowestSquare(kings) : -1;
}

// Recomputes the sets from the board.
void RebuildPieceSets();
// Whether the sets describe the board exactly; for assertions.
bool PieceSetsMatchBoard();
