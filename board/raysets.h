// The ray tables again, as sets of squares: what lies along each line from a
// square, and which squares a knight, a king or a pawn reaches. They serve
// the attack test and the capture generator, which look at a whole line at
// once instead of walking it square by square. Built by the compiler.
#pragma once

#include <cstdint>

#include "board/defs.h"

// Lines from a square in the queen's ray order: 0..3 the rook's lines
// (+file, -file, +rank, -rank), 4..7 the bishop's ((+,+), (-,+), (-,-), (+,-)).
constexpr int LINE_COUNT = 8;
constexpr int ROOK_LINES = 4;

struct RaySets {
  uint64_t line[SQUARE_COUNT][LINE_COUNT];  // every square of the line, the start excluded
  uint64_t rook_lines[SQUARE_COUNT];        // union of lines 0..3
  uint64_t bishop_lines[SQUARE_COUNT];      // union of lines 4..7
  uint64_t knight[SQUARE_COUNT];
  uint64_t king[SQUARE_COUNT];
  // pawn_attackers[color][target]: the squares from which a pawn of `color`
  // attacks `target` (a white pawn on s attacks s+7 off the a-file and s+9
  // off the h-file; a black one s-9 and s-7 likewise).
  uint64_t pawn_attackers[2][SQUARE_COUNT];
  // pawn_attacks[color][square]: what a pawn of `color` on `square` attacks.
  uint64_t pawn_attacks[2][SQUARE_COUNT];
};

// Whether a line runs towards higher square numbers, so that its nearest
// square is its lowest.
constexpr bool LineRisesAt(int line) { return line == 0 || line == 2 || line == 4 || line == 5; }

constexpr RaySets BuildRaySets() {
  constexpr int line_file[LINE_COUNT] = {1, -1, 0, 0, 1, -1, -1, 1};
  constexpr int line_rank[LINE_COUNT] = {0, 0, 1, -1, 1, 1, -1, -1};
  constexpr int knight_file[8] = {2, 2, -2, -2, 1, -1, -1, 1};
  constexpr int knight_rank[8] = {1, -1, 1, -1, 2, 2, -2, -2};
  RaySets t{};
  auto on_board = [](int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; };
  for (int s = 0; s < SQUARE_COUNT; ++s) {
    int f = s & 7;
    int r = s >> 3;
    for (int l = 0; l < LINE_COUNT; ++l) {
      for (int k = 1; on_board(f + k * line_file[l], r + k * line_rank[l]); ++k)
        t.line[s][l] |= uint64_t{1} << (f + k * line_file[l] + 8 * (r + k * line_rank[l]));
      if (on_board(f + line_file[l], r + line_rank[l]))
        t.king[s] |= uint64_t{1} << (f + line_file[l] + 8 * (r + line_rank[l]));
      if (l < ROOK_LINES)
        t.rook_lines[s] |= t.line[s][l];
      else
        t.bishop_lines[s] |= t.line[s][l];
    }
    for (int k = 0; k < 8; ++k)
      if (on_board(f + knight_file[k], r + knight_rank[k]))
        t.knight[s] |= uint64_t{1} << (f + knight_file[k] + 8 * (r + knight_rank[k]));
    // Pawns on any rank, the first and last included: set-ups may put them
    // there, and they attack by the same rule.
    if (f != 0 && s + 7 < SQUARE_COUNT) t.pawn_attacks[WHITE][s] |= uint64_t{1} << (s + 7);
    if (f != 7 && s + 9 < SQUARE_COUNT) t.pawn_attacks[WHITE][s] |= uint64_t{1} << (s + 9);
    if (f != 0 && s - 9 >= 0) t.pawn_attacks[BLACK][s] |= uint64_t{1} << (s - 9);
    if (f != 7 && s - 7 >= 0) t.pawn_attacks[BLACK][s] |= uint64_t{1} << (s - 7);
  }
  for (int s = 0; s < SQUARE_COUNT; ++s)
    for (int c = WHITE; c <= BLACK; ++c)
      for (int target = 0; target < SQUARE_COUNT; ++target)
        if (t.pawn_attacks[c][s] & (uint64_t{1} << target))
          t.pawn_attackers[c][target] |= uint64_t{1} << s;
  return t;
}

inline constexpr RaySets ray_sets = BuildRaySets();
