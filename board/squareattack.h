// The attack test: whether a side attacks a square. Making a move asks it of
// the mover's king, so it sits below makemove; the tests that make a move
// to find out (board/attack.h) sit above.
#pragma once

#include <cstdint>

#include "board/defs.h"
#include "board/pieceset.h"
#include "board/raysets.h"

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
