// The position as one value: everything that says where the pieces stand
// and what the game has been, saved from the board module's globals and
// restored into them whole, so that another thread (a search helper) takes
// the position without a field left behind. The globals keep their names;
// a field added to the board module goes into this struct, and the
// helpers' test compares a helper's whole position with its caller's.
#pragma once

#include <cstdint>

#include "board/defs.h"
#include "board/makemove.h"
#include "board/pieceset.h"

struct PositionState {
  BoardSquare board[SQUARE_COUNT];
  uint64_t piece_set[3][PIECE_TYPES];
  uint64_t color_set[3];
  int side;
  int xside;
  int castle;
  int ep;
  int fifty;
  int hply;
  int game_start_hply;
  uint64_t board_key;
  // The undo records of the game before hply: the repetition test reads them.
  UndoEntry undo[UNDO_STACK_SIZE];
};

void SavePosition(PositionState* state);
// The saved position, with the search's ply counter at the root.
void RestorePosition(const PositionState& state);
