/*
 * Writes whole positions into the board globals. The Chess960 set-up runs the standard one first,
 * then replaces the back ranks and castling squares. Squares are written directly, so the piece
 * sets are rebuilt after the last write, and PositionSetUp comes once the rest of the state is in
 * place.
 */
#include "board/setup.h"

#include <cstdint>

#include "board/board.h"
#include "board/chess960.h"
#include "board/makemove.h"
#include "board/pieceset.h"

static const int8_t back_rank[8] = {ROOK, KNIGHT, BISHOP, QUEEN, KING, BISHOP, KNIGHT, ROOK};

void InitBoard() {
  for (int s = 0; s < SQUARE_COUNT; ++s) {
    int rank = RankOf(s);
    int file = FileOf(s);
    board[s].piece = EMPTY;
    board[s].color = (rank <= 1) ? WHITE : (rank >= 6) ? BLACK : NO_COLOR;
    if (rank == 1 || rank == 6) board[s].piece = PAWN;
    if (rank == 0 || rank == 7) board[s].piece = back_rank[file];
  }
  RebuildPieceSets();
}

void ClearBoard() {
  for (int s = 0; s < SQUARE_COUNT; ++s) {
    board[s].piece = EMPTY;
    board[s].color = NO_COLOR;
  }
  RebuildPieceSets();
}

void SetUpStartPosition() {
  InitBoard();
  side = WHITE;
  xside = BLACK;
  ply = 0;
  hply = 0;
  fifty = 0;
  castle = CASTLE_ALL;
  SetStandardCastling();
  ep = NO_EP;
  // A new game has every move since its start on the undo stack, whatever
  // position was set up before it.
  PositionSetUp();
}

int SetUpChess960Position(int number) {
  if (number < 0 || number >= CHESS960_POSITIONS) return 0;
  SetUpStartPosition();
  int8_t rank[8];
  Chess960BackRank(number, rank);
  int kings[2] = {-1, -1};
  int rooks[CASTLE_RIGHT_COUNT] = {-1, -1, -1, -1};
  for (int color = WHITE; color <= BLACK; ++color) {
    for (int f = 0; f < 8; ++f) {
      int s = BackRankStart(color) + f;
      // Only the piece changes; the colour InitBoard gave this rank still holds.
      board[s].piece = rank[f];
      if (rank[f] == KING) kings[color] = s;
    }
    // Rooks need a second pass because each is classed by its side of the king: with the king on
    // file 4, file 0 passes true and file 7 false.
    for (int f = 0; f < 8; ++f) {
      if (rank[f] != ROOK) continue;
      int s = BackRankStart(color) + f;
      rooks[CastleRightIndex(color, s < kings[color])] = s;
    }
  }
  RebuildPieceSets();
  SetCastlingSquares(kings, rooks);
  castle = CASTLE_ALL;
  PositionSetUp();
  return 1;
}
