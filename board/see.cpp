#include "board/see.h"

#include <algorithm>

#include "board/board.h"
#include "board/pieceset.h"
#include "board/raysets.h"

const int exchange_value[PIECE_TYPES] = {0, 80, 300, 320, 500, 900, 20000};

// More exchanges than there are pieces cannot happen.
static constexpr int MAX_EXCHANGES = 40;

// Every piece of either colour, among `occupied`, that attacks `target`. A
// slider behind another piece counts once the piece in front has left
// `occupied`, so recomputing after each capture brings in the x-rays.
static uint64_t AttackersTo(int target, uint64_t occupied) {
  const RaySets& t = ray_sets;
  const uint64_t(*set)[PIECE_TYPES] = piece_set;
  uint64_t attackers = (t.pawn_attackers[WHITE][target] & set[WHITE][PAWN]) |
                       (t.pawn_attackers[BLACK][target] & set[BLACK][PAWN]) |
                       (t.knight[target] & (set[WHITE][KNIGHT] | set[BLACK][KNIGHT])) |
                       (t.king[target] & (set[WHITE][KING] | set[BLACK][KING]));
  uint64_t queens = set[WHITE][QUEEN] | set[BLACK][QUEEN];
  uint64_t straight = set[WHITE][ROOK] | set[BLACK][ROOK] | queens;
  uint64_t diagonal = set[WHITE][BISHOP] | set[BLACK][BISHOP] | queens;
  for (int l = 0; l < LINE_COUNT; ++l) {
    uint64_t sliders = (l < ROOK_LINES ? straight : diagonal) & occupied;
    uint64_t line = t.line[target][l];
    if ((line & sliders) == 0) continue;
    uint64_t blockers = line & occupied;
    int nearest = LineRisesAt(l) ? LowestSquare(blockers) : HighestSquare(blockers);
    attackers |= sliders & SquareBit(nearest);
  }
  return attackers & occupied;
}

// The cheapest piece of `color` among `candidates`; EMPTY when none is a
// real piece (a square coloured by a bad set-up letter attacks nothing).
static int CheapestPiece(uint64_t candidates, int color, int* square) {
  for (int piece = PAWN; piece <= KING; ++piece) {
    uint64_t found = candidates & piece_set[color][piece];
    if (found) {
      *square = LowestSquare(found);
      return piece;
    }
  }
  return EMPTY;
}

int StaticExchange(Move move) {
  const int from = move.from;
  const int to = move.to;
  const int bits = move.bits;
  const int mover = board[from].color;
  if (mover != WHITE && mover != BLACK) return 0;
  uint64_t occupied = Occupied() ^ SquareBit(from);
  int gain[MAX_EXCHANGES];
  gain[0] = 0;
  if (bits & MOVE_EN_PASSANT) {
    gain[0] = exchange_value[PAWN];
    occupied &= ~SquareBit(mover == WHITE ? to - 8 : to + 8);
  } else if (bits & MOVE_CAPTURE) {
    gain[0] = exchange_value[board[to].piece];
  }
  int on_target = board[from].piece;
  if (bits & MOVE_PROMOTION) {
    on_target = move.promote;
    gain[0] += exchange_value[on_target] - exchange_value[PAWN];
  }
  int color = mover ^ 1;
  int depth = 0;
  while (depth + 1 < MAX_EXCHANGES) {
    int square = 0;
    int piece = CheapestPiece(AttackersTo(to, occupied) & color_set[color], color, &square);
    if (piece == EMPTY) break;
    ++depth;
    gain[depth] = exchange_value[on_target] - gain[depth - 1];
    // Neither side can gain by going on from here.
    if (std::max(-gain[depth - 1], gain[depth]) < 0) break;
    occupied &= ~SquareBit(square);
    on_target = piece;
    color ^= 1;
  }
  while (depth > 0) {
    --depth;
    gain[depth] = -std::max(-gain[depth], gain[depth + 1]);
  }
  return gain[0];
}
