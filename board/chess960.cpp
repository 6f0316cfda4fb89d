#include "board/chess960.h"

#include <initializer_list>

#include "board/board.h"

int chess960;
int castle_rook_square[CASTLE_RIGHT_COUNT] = {7, 0, 63, 56};
int castle_king_square[2] = {4, 60};
// Each entry lacks the bits lost when a move touches that square: e1 holds 12, which clears both
// white rights (1 and 2), and h8 holds 11, which clears only black's king side (4).
int castle_mask[SQUARE_COUNT] = {
    13, 15, 15, 15, 12, 15, 15, 14,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    7,  15, 15, 15, 3,  15, 15, 11,
};

static constexpr int KING_SIDE_KING_FILE = 6;   // g
static constexpr int KING_SIDE_ROOK_FILE = 5;   // f
static constexpr int QUEEN_SIDE_KING_FILE = 2;  // c
static constexpr int QUEEN_SIDE_ROOK_FILE = 3;  // d

void SetCastlingSquares(const int king_square[2], const int rook_square[CASTLE_RIGHT_COUNT]) {
  // Starts from a full mask so that the squares of an earlier set-up stop costing rights.
  for (int s = 0; s < SQUARE_COUNT; ++s) castle_mask[s] = CASTLE_ALL;
  for (int color = WHITE; color <= BLACK; ++color) {
    castle_king_square[color] = king_square[color];
    int both = CastleRightBit(CastleRightIndex(color, false)) | CastleRightBit(CastleRightIndex(color, true));
    if (king_square[color] >= 0) castle_mask[king_square[color]] &= ~both;
  }
  for (int right = 0; right < CASTLE_RIGHT_COUNT; ++right) {
    castle_rook_square[right] = rook_square[right];
    if (rook_square[right] >= 0) castle_mask[rook_square[right]] &= ~CastleRightBit(right);
  }
}

void SetStandardCastling() {
  static const int kings[2] = {4, 60};
  static const int rooks[CASTLE_RIGHT_COUNT] = {7, 0, 63, 56};
  SetCastlingSquares(kings, rooks);
}

// The number's digits, lowest first, place the bishops (base 4 each: the
// light one on b, d, f, h, the dark one on a, c, e, g), the queen (base 6,
// on the free squares) and the knight pair (one of ten); the rooks and the
// king take the three squares left, king in the middle.
void Chess960BackRank(int number, int8_t rank[8]) {
  // For 518: 518 % 4 = 2 puts a bishop on f, 129 % 4 = 1 one on c, 32 % 6 = 2 the queen on d, and
  // the remaining 5 picks pair {1, 3}, the knights on b and g. Rook, king and rook fill a, e and
  // h.
  static const int knight_pairs[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                                          {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
  for (int f = 0; f < 8; ++f) rank[f] = EMPTY;
  int n = number;
  rank[2 * (n % 4) + 1] = BISHOP;
  n /= 4;
  rank[2 * (n % 4)] = BISHOP;
  n /= 4;
  // The k-th file still empty, counting from a.
  auto free_file = [&](int k) {
    // The short circuit lets k drop only on empty files.
    for (int f = 0; f < 8; ++f)
      if (rank[f] == EMPTY && k-- == 0) return f;
    return -1;
  };
  rank[free_file(n % 6)] = QUEEN;
  n /= 6;
  // Both files are looked up before either knight is placed, since the pair's indices count the
  // same five free files.
  int first = free_file(knight_pairs[n][0]);
  int second = free_file(knight_pairs[n][1]);
  rank[first] = KNIGHT;
  rank[second] = KNIGHT;
  rank[free_file(0)] = ROOK;
  rank[free_file(0)] = KING;
  rank[free_file(0)] = ROOK;
}

// Matches squares only. Whether the right is still held, or the path is free, is not tested here.
bool Castle960Of(Move move, Castle960* c) {
  for (bool queen_side : {false, true}) {
    int right = CastleRightIndex(side, queen_side);
    if (castle_rook_square[right] != move.to || castle_king_square[side] != move.from) continue;
    int start = BackRankStart(side);
    c->right = right;
    c->king_from = move.from;
    c->rook_from = move.to;
    // The targets do not depend on the start files: a black queen side castle ends with the king
    // on 58 (c8) and the rook on 59 (d8).
    c->king_to = start + (queen_side ? QUEEN_SIDE_KING_FILE : KING_SIDE_KING_FILE);
    c->rook_to = start + (queen_side ? QUEEN_SIDE_ROOK_FILE : KING_SIDE_ROOK_FILE);
    return true;
  }
  return false;
}

Move Castle960Move(bool queen_side) {
  int right = CastleRightIndex(side, queen_side);
  if (!(castle & CastleRightBit(right)) || castle_rook_square[right] < 0 || castle_king_square[side] < 0)
    return NO_MOVE;
  return MakeMoveId(castle_king_square[side], castle_rook_square[right], 0, MOVE_CASTLE);
}
