// Making and taking back moves on the one position.
#pragma once

#include <cstdint>

#include "board/defs.h"

struct UndoEntry {
  Move move;
  int captured;
  int castle;
  int ep;
  int fifty;
  uint64_t key;
};

constexpr int UNDO_STACK_SIZE = 800;

extern UndoEntry undo_stack[UNDO_STACK_SIZE];
// hply at the moment the position was last set up. Moves before it have no
// undo record (a loaded FEN or the bench position counts them in hply), so
// readers of the history stop here.
extern int history_floor;

int MakeMove(Move move);
// What making `move` would XOR into board_key; the search uses it to look
// ahead in the transposition table.
uint64_t MoveKeyChange(Move move);
void TakeBack();
// Passes the turn without moving a piece, for searches that ask what the
// opponent could do with a free move. The undo record holds move 0, and the
// half-move clock starts again so that no repetition is looked for across
// the pass. Refused (0) only when the undo stack is full.
int MakeNullMove();
void TakeBackNullMove();
// What MakeMove would answer for `move`, found without making it: the
// castling tests, then the attack test on the pieces as the move would
// leave them. The position is left as it was.
int MoveIsLegal(Move move);
