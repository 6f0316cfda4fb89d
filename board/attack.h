// Attacks, legality, repetition and the end of the game.
#pragma once

#include "board/defs.h"
#include "board/pieceset.h"
#include "board/raysets.h"

// Half-moves without a capture or pawn move after which the game is drawn.
constexpr int FIFTY_MOVE_LIMIT = 100;

// Whether `by` attacks `target`, answered from the piece sets: a handful of
// set operations instead of walking every ray.
inline int SquareAttacked(int target, int by) {
  const RaySets& t = ray_sets;
  const uint64_t* own = piece_set[by];
  if ((t.pawn_attackers[by][target] & own[PAWN]) | (t.knight[target] & own[KNIGHT]) |
      (t.king[target] & own[KING]))
    return 1;
  uint64_t straight = own[ROOK] | own[QUEEN];
  uint64_t diagonal = own[BISHOP] | own[QUEEN];
  if (((t.rook_lines[target] & straight) | (t.bishop_lines[target] & diagonal)) == 0) return 0;
  // A slider on a line attacks when it is the line's nearest occupied
  // square; the slider itself makes the line's blockers non-empty.
  uint64_t occupied = Occupied();
  for (int l = 0; l < LINE_COUNT; ++l) {
    uint64_t sliders = l < ROOK_LINES ? straight : diagonal;
    uint64_t line = t.line[target][l];
    if ((line & sliders) == 0) continue;
    uint64_t blockers = line & occupied;
    int nearest = LineRisesAt(l) ? LowestSquare(blockers) : HighestSquare(blockers);
    if (sliders & SquareBit(nearest)) return 1;
  }
  return 0;
}

int InCheck(int color);
// Makes `move` and takes it back: 1 when make accepts it.
int IsLegalMove(Move move);
// The first of ply 0's generated moves that make accepts; NO_MOVE when the
// side to move has none.
Move FirstLegalMove();
// Whether the position generates `move` (at ply 0) and make accepts it: the
// test for a move that comes from outside, such as a book file's.
int IsGeneratedLegalMove(Move move);
int RepetitionCount();
// How often the current position stood on the board before in this game,
// found by its key; the game ends drawn at the third earlier occurrence.
int EarlierOccurrences();
int CheckGameEnd();
