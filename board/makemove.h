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

// The longest legal game, with the fifty-move rule claimed, lasts 11,797
// half-moves; the stack holds that, some slack for games whose draws were
// not claimed, and the deepest search on top of it.
constexpr int LONGEST_GAME_HPLY = 11800;
constexpr int GAME_HPLY_SLACK = 32;
constexpr int UNDO_STACK_SIZE = LONGEST_GAME_HPLY + GAME_HPLY_SLACK + MAX_PLY;

extern constinit thread_local UndoEntry undo_stack[UNDO_STACK_SIZE];
// hply at the moment the position was last set up: the first undo record of
// the current game. Moves before it have no record (a loaded FEN or the bench
// position counts them in hply), so readers of the history stop here.
extern constinit thread_local int game_start_hply;

// Ends every set-up of the position (FEN, placement, bench, side, rights):
// computes the key afresh and marks the moves before it as having no undo
// records that still describe the position.
void PositionSetUp();
// Whether the position agrees with itself: the board with the piece sets
// and board_key with a fresh computation. The engine keeps no king square
// of its own: FindKing reads the king sets, which the first test covers.
bool PositionIsConsistent();

int MakeMove(Move move);
// MakeMove for the tournament search's millions of nodes: the same move,
// undo record and refusals, but the running key is trusted, and held to a
// fresh computation only in the checked builds (VARNHOLT_CHECKS).
int MakeSearchMove(Move move);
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
int IsLegalWithoutMaking(Move move);
