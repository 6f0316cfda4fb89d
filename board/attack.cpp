#include "board/attack.h"

#include <cstdio>

#include "board/board.h"
#include "board/keys.h"
#include "board/makemove.h"
#include "board/movegen.h"

int InCheck(int color) {
  int king = FindKing(color);
  return king < 0 ? 0 : SquareAttacked(king, color ^ 1);
}

int IsLegalMove(Move move) {
  int r = MakeMove(move);
  if (r == 1) TakeBack();
  return r;
}

Move FirstLegalMove() {
  ply = 0;
  GenerateMoves();
  for (int i = ply_first[0]; i < ply_end[0]; ++i)
    if (IsLegalMove(move_list[i].move)) return move_list[i].move;
  return NO_MOVE;
}

int IsGeneratedLegalMove(Move move) {
  if (move.id == 0) return 0;
  ply = 0;
  GenerateMoves();
  for (int i = ply_first[0]; i < ply_end[0]; ++i)
    if (move_list[i].move.id == move.id) return IsLegalMove(move);
  return 0;
}

// Counts earlier occurrences of the current placement by cancelling the
// from/to squares of the moves walked back; see the counter argument below.
int RepetitionCount() {
  if (fifty <= 3) return 0;
  int counters[SQUARE_COUNT] = {};
  int c = 0;
  int r = 0;
  int lowest = hply - fifty - 1;
  if (lowest < game_start_hply) lowest = game_start_hply;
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

// Earlier occurrences of the very position: the same key, hence the same
// pieces on the same squares, side to move, castling rights and en-passant
// square. Only every second record can hold the side to move, and none
// before the last capture or pawn move can hold the same pieces.
int EarlierOccurrences() {
  int lowest = hply - fifty;
  if (lowest < game_start_hply) lowest = game_start_hply;
  int count = 0;
  for (int i = hply - 2; i >= lowest; i -= 2)
    if (undo_stack[i].key == board_key) ++count;
  return count;
}

// A game this long ends drawn: the undo stack must keep room for a full
// search on top of the game, and past its end no move could be made at all,
// which the legality test below would take for mate or stalemate.
static constexpr int GAME_HPLY_LIMIT = UNDO_STACK_SIZE - MAX_PLY;

int CheckGameEnd() {
  if (FirstLegalMove().id == 0) {
    if (InCheck(side))
      std::printf(side == WHITE ? "0-1 {-Black mates-}\n" : "1-0 {-White mates-}\n");
    else
      std::printf("1/2-1/2 {-Stalemate-}\n");
    return 1;
  }
  if (EarlierOccurrences() >= 3) {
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
