// The whole state of the one position, copied out so that a test or a fuzz
// target can hold it against the position after a make, a take back or a
// refused move. Without GoogleTest, so that the fuzz targets share it.
#pragma once

#include <cstdint>
#include <cstring>

#include "board/board.h"

struct PositionSnapshot {
  BoardSquare board[SQUARE_COUNT];
  int side, xside, castle, ep, fifty, ply, hply;
  uint64_t key;

  // The position itself. ply is the search's depth counter, which a
  // take back at the console leaves below zero until the command resets
  // it: code that holds make and take back to it compares it apart.
  bool operator==(const PositionSnapshot& o) const {
    return std::memcmp(board, o.board, sizeof board) == 0 && side == o.side && xside == o.xside &&
           castle == o.castle && ep == o.ep && fifty == o.fifty && hply == o.hply && key == o.key;
  }
};

inline PositionSnapshot TakeSnapshot() {
  PositionSnapshot s;
  std::memcpy(s.board, ::board, sizeof s.board);
  s.side = side;
  s.xside = xside;
  s.castle = castle;
  s.ep = ep;
  s.fifty = fifty;
  s.ply = ply;
  s.hply = hply;
  s.key = board_key;
  return s;
}

// Whether the position and the ply counter are as `s` recorded them: what a
// make followed by its take back, or a refused make, must leave.
inline bool MatchesSnapshot(const PositionSnapshot& s) { return TakeSnapshot() == s && ply == s.ply; }
