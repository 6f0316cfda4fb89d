/*
 * Builds varied game starts by playing book moves, then random legal ones, on the shared board,
 * and finds repetitions by comparing the current key with those in the undo stack.
 */
#include "tune/selfgame.h"

#include "board/attack.h"
#include "board/board.h"
#include "board/keys.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "book/book.h"
#include "search/newgame.h"

Move RandomLegalMove() {
  ply = 0;
  GenerateMoves();
  Move legal[MOVE_LIST_SIZE];
  int count = 0;
  for (int i = ply_first[0]; i < ply_end[0]; ++i)
    if (IsLegalMove(move_list[i].move)) legal[count++] = move_list[i].move;
  ply = 0;
  return count == 0 ? NO_MOVE : legal[NextRandom() % count];
}

bool ThreefoldRepetition() {
  int seen = 0;
  int lowest = hply - fifty;
  if (lowest < game_start_hply) lowest = game_start_hply;
  // Steps of two keep the same side to move: with hply 10, fifty 4 and an early game start,
  // entries 8 and 6 are compared.
  for (int i = hply - 2; i >= lowest; i -= 2)
    if (undo_stack[i].key == board_key) ++seen;
  return seen >= 2;
}

bool PlayRandomStart(int max_book_plies, int min_random_plies, int random_plies_spread) {
  NewGame(1);
  int book_plies = NextRandom() % (max_book_plies + 1);
  for (int i = 0; i < book_plies; ++i) {
    Move m = ChooseBookMove();
    ply = 0;
    if (m.id == 0 || !IsGeneratedLegalMove(m)) break;
    ply = 0;
    MakeMove(m);
    ply = 0;
  }
  int random_plies = min_random_plies + NextRandom() % random_plies_spread;
  for (int i = 0; i < random_plies; ++i) {
    Move m = RandomLegalMove();
    if (m.id == 0) return false;
    MakeMove(m);
    ply = 0;
  }
  // This move is drawn but not played; the draw still advances the random generator.
  return RandomLegalMove().id != 0;
}
