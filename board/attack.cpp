#include "board/attack.h"

#include <cstdio>

#include "board/board.h"
#include "board/keys.h"
#include "board/makemove.h"
#include "board/movegen.h"

static inline bool Holds(int square, int piece, int color) {
  return board[square].piece == piece && board[square].color == color;
}

// Walks outward from the target instead of from every piece of `by`: a piece
// attacks the target exactly when the target sees it along the same line.
int SquareAttacked(int target, int by) {
  int file = FileOf(target);
  if (by == WHITE) {
    if (target - 7 >= 0 && file != 7 && FileOf(target - 7) != 0 && Holds(target - 7, PAWN, WHITE))
      return 1;
    if (target - 9 >= 0 && file != 0 && Holds(target - 9, PAWN, WHITE)) return 1;
  } else {
    if (target + 9 < SQUARE_COUNT && file != 7 && Holds(target + 9, PAWN, BLACK)) return 1;
    if (target + 7 < SQUARE_COUNT && file != 0 && Holds(target + 7, PAWN, BLACK)) return 1;
  }
  for (int r = 0; r < 8; ++r) {
    int s = move_rays[KNIGHT][target][r][0];
    if (s != RAY_END && Holds(s, KNIGHT, by)) return 1;
  }
  for (int r = 0; r < 8; ++r) {
    int s = move_rays[KING][target][r][0];
    if (s != RAY_END && Holds(s, KING, by)) return 1;
  }
  // Queen rays 0..3 are the rook's lines, 4..7 the bishop's.
  for (int r = 0; r < 8; ++r) {
    int slider = r < 4 ? ROOK : BISHOP;
    const int8_t* ray = move_rays[QUEEN][target][r];
    for (int k = 0; k < RAY_STEPS; ++k) {
      int s = ray[k];
      if (s == RAY_END) break;
      if (board[s].color == NO_COLOR) continue;
      if (board[s].color == by && (board[s].piece == slider || board[s].piece == QUEEN)) return 1;
      break;
    }
  }
  return 0;
}

int InCheck(int color) {
  int king = FindKing(color);
  return king < 0 ? 0 : SquareAttackedFast(king, color ^ 1);
}

int IsLegalMove(Move move) {
  int r = MakeMove(move);
  if (r == 1) TakeBack();
  return r;
}

// Counts earlier occurrences of the current placement by cancelling the
// from/to squares of the moves walked back; see the counter argument below.
int RepetitionCount() {
  if (fifty <= 3) return 0;
  int counters[SQUARE_COUNT] = {};
  int c = 0;
  int r = 0;
  int lowest = hply - fifty - 1;
  if (lowest < history_floor) lowest = history_floor;
  for (int i = hply - 1; i >= lowest; --i) {
    const Move m = undo_stack[i].move;
    // c moves by one per update: down when a counter returns to 0, up
    // otherwise, so it is 0 only when every square has cancelled out.
    if (++counters[m.from] == 0) --c; else ++c;
    if (--counters[m.to] == 0) --c; else ++c;
    if (c == 0) ++r;
  }
  return r;
}

// A game this long ends drawn: the undo stack must keep room for a full
// search on top of the game, and past its end no move could be made at all,
// which the legality test below would take for mate or stalemate.
static constexpr int GAME_HPLY_LIMIT = UNDO_STACK_SIZE - MAX_PLY;

int CheckGameEnd() {
  ply = 0;
  ply_end[0] = ply_first[0];
  GeneratePawnMoves();
  GeneratePieceMoves();
  ply_first[1] = ply_end[0];
  bool has_legal = false;
  for (int i = ply_first[0]; i < ply_end[0]; ++i) {
    if (MakeMove(move_list[i].move)) {
      TakeBack();
      has_legal = true;
      break;
    }
  }
  if (!has_legal) {
    if (InCheck(side))
      std::printf(side == WHITE ? "0-1 {-Black mates-}\n" : "1-0 {-White mates-}\n");
    else
      std::printf("1/2-1/2 {-Stalemate-}\n");
    return 1;
  }
  if (RepetitionCount() == 3) {
    std::printf("1/2-1/2 {Draw by repetition}\n");
    return 1;
  }
  if (fifty >= FIFTY_MOVE_LIMIT) {
    std::printf("1/2-1/2 {Draw by fifty move rule}\n");
    return 1;
  }
  if (hply >= GAME_HPLY_LIMIT) {
    std::printf("1/2-1/2 {Draw by game length}\n");
    return 1;
  }
  return 0;
}
