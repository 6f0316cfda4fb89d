/*
 * Holds each thread's position and move tables and puts them into a known state. NewGame places
 * the men, resets the counters and rights, and calls PositionSetUp last, when the whole position
 * is in place. Code that writes board directly must call RebuildPieceSets afterwards, because
 * SquareAttacked reads the sets and not the board.
 */
#include "board/board.h"

#include "board/chess960.h"
#include "board/makemove.h"
#include "board/pieceset.h"
#include "search/ttable.h"

constinit thread_local BoardSquare board[SQUARE_COUNT] = {};
constinit thread_local int side;
constinit thread_local int xside;
constinit thread_local int castle;
constinit thread_local int ep;
constinit thread_local int fifty;
constinit thread_local int ply;
constinit thread_local int hply;
constinit thread_local uint64_t board_key;

constinit thread_local ScoredMove move_list[MOVE_LIST_SIZE] = {};
constinit thread_local int ply_first[MAX_PLY] = {};
constinit thread_local int ply_end[MAX_PLY] = {};
constinit thread_local int history_table[HISTORY_SIZE] = {};

const char piece_char[8] = ".PNBRQK";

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

void NewGame(int clear_table) {
  InitBoard();
  // Only the value 1 clears the table; with another value its entries outlive the old game.
  if (clear_table == 1) ClearTable();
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

// Empties the squares only: side, rights, en-passant square and counters keep their values.
void ClearBoard() {
  for (int s = 0; s < SQUARE_COUNT; ++s) {
    board[s].piece = EMPTY;
    board[s].color = NO_COLOR;
  }
  RebuildPieceSets();
}
