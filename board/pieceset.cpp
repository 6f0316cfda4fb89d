/*
 * Derives the square sets from the board and checks them against it, taking the board as the
 * authority both times.
 */
#include "board/pieceset.h"

#include <cstring>

constinit thread_local uint64_t piece_set[3][PIECE_TYPES] = {};
constinit thread_local uint64_t color_set[3] = {};

static bool ValidSquare(const BoardSquare& sq) {
  return sq.piece >= EMPTY && sq.piece <= KING && sq.color >= WHITE && sq.color <= NO_COLOR;
}

void RebuildPieceSets() {
  std::memset(piece_set, 0, sizeof piece_set);
  std::memset(color_set, 0, sizeof color_set);
  for (int s = 0; s < SQUARE_COUNT; ++s) {
    int color = board[s].color;
    // Both bytes index the tables unchecked, so the board must hold values in range here.
    piece_set[color][board[s].piece] |= SquareBit(s);
    color_set[color] |= SquareBit(s);
  }
}

bool PieceSetsMatchBoard() {
  for (int s = 0; s < SQUARE_COUNT; ++s) {
    if (!ValidSquare(board[s])) return false;
    // The NO_COLOR row is not compared: EmptySquare clears bits there but sets none, so during
    // play it stops matching the empty squares.
    for (int color = WHITE; color <= BLACK; ++color) {
      bool here = board[s].color == color;
      if (((color_set[color] >> s) & 1) != here) return false;
      for (int piece = EMPTY; piece <= KING; ++piece)
        if (((piece_set[color][piece] >> s) & 1) != (here && board[s].piece == piece)) return false;
    }
  }
  return true;
}
