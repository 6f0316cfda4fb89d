/*
 * Decides which root moves may be searched, from two per-thread lists: moves allowed and moves
 * excluded. Every change to a list refreshes root_filter_on, which callers test before filtering.
 * FilterRootMoves trims moves already generated, while the counting functions generate their own
 * and also test legality.
 */
#include "search/rootmoves.h"

#include "board/board.h"
#include "board/makemove.h"
#include "board/movegen.h"

constinit thread_local int root_filter_on;

static constinit thread_local Move allowed[MAX_ROOT_MOVES] = {};
static constinit thread_local int allowed_count;
static constinit thread_local Move excluded[MAX_ROOT_MOVES] = {};
static constinit thread_local int excluded_count;

static void UpdateFilterFlag() { root_filter_on = allowed_count > 0 || excluded_count > 0; }

static bool Contains(const Move* moves, int count, Move move) {
  for (int i = 0; i < count; ++i)
    if (moves[i].id == move.id) return true;
  return false;
}

void ClearRootMoves() {
  allowed_count = 0;
  excluded_count = 0;
  UpdateFilterFlag();
}

void AllowRootMove(Move move) {
  // Duplicates are dropped, so AllowedRootMoves reports distinct moves.
  if (allowed_count < MAX_ROOT_MOVES && !Contains(allowed, allowed_count, move)) allowed[allowed_count++] = move;
  UpdateFilterFlag();
}

void ExcludeRootMove(Move move) {
  if (excluded_count < MAX_ROOT_MOVES) excluded[excluded_count++] = move;
  UpdateFilterFlag();
}

void ClearExcludedRootMoves() {
  excluded_count = 0;
  UpdateFilterFlag();
}

int AllowedRootMoves(Move* moves) {
  for (int i = 0; i < allowed_count; ++i) moves[i] = allowed[i];
  return allowed_count;
}

static bool Passes(Move move) {
  // An empty allowed list restricts nothing; a move on both lists is kept out.
  if (allowed_count > 0 && !Contains(allowed, allowed_count, move)) return false;
  return !Contains(excluded, excluded_count, move);
}

void FilterRootMoves() {
  int kept = ply_first[0];
  for (int i = ply_first[0]; i < ply_end[0]; ++i)
    if (Passes(move_list[i].move)) move_list[kept++] = move_list[i];
  ply_end[0] = kept;
  // Ply 1 must begin where the shortened list ends.
  ply_first[1] = kept;
}

// Walks the legal root moves that pass; stops at the first when asked.
static int WalkRootMoves(Move* first) {
  int saved_ply = ply;
  // Generation fills the slots of the current ply, so ply is 0 during the walk and restored
  // afterwards; the ply 0 list is overwritten.
  ply = 0;
  GenerateMoves();
  int count = 0;
  for (int i = ply_first[0]; i < ply_end[0]; ++i) {
    Move move = move_list[i].move;
    // A move that MakeMove refuses is not counted and needs no TakeBack.
    if (!Passes(move) || !MakeMove(move)) continue;
    TakeBack();
    ++count;
    if (first != nullptr) {
      *first = move;
      break;
    }
  }
  ply = saved_ply;
  return count;
}

int CountRootMoves() { return WalkRootMoves(nullptr); }

Move FirstRootMove() {
  Move first = NO_MOVE;
  WalkRootMoves(&first);
  return first;
}
