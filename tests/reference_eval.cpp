/*
 * Scores a position as each side's material plus a positional sum, and returns the difference seen
 * from the side to move. RefEvaluate fills one RefEvalTerms in a fixed order: material decides the
 * endgame flag, the flag picks the king table, and the pawn scan fills the per-file arrays that
 * PawnStructure reads. King safety joins the sum only in the endgame.
 */
#include "reference_eval.h"

#include "board/keys.h"

namespace {

const int piece_value[7] = {0, 80, 300, 320, 500, 900, 0};

// Diagrams seen from white, rank 8 first.
const int pawn_table[64] = {
    0,  0,  0,  0,  0,  0,  0,  0,  50, 50, 50, 50, 50, 50, 50, 50,  //
    10, 10, 13, 15, 15, 13, 10, 10, 7,  7,  11, 10, 10, 11, 7,  7,   //
    5,  3,  12, 15, 15, 0,  0,  0,  8,  2,  8,  -5, -5, 0,  50, 0,   //
    0,  0,  0,  -5, -5, 50, 0,  50, 0,  0,  0,  0,  0,  0,  0,  0,
};
const int knight_table[64] = {
    -10, -10, -10, -10, -10, -10, -10, -10, -10, 0,   0,   0,   0,   0,   0,   -10,  //
    -10, 5,   10,  12,  12,  10,  5,   -10, -10, 5,   12,  15,  15,  12,  5,   -10,  //
    -10, 5,   12,  15,  15,  12,  5,   -10, -10, 5,   10,  12,  12,  10,  5,   -10,  //
    -10, 0,   0,   0,   0,   0,   0,   -10, -10, -10, -10, -10, -10, -10, -10, -10,
};
const int bishop_table[64] = {
    -10, -5, -5, -5, -5, -5, -5, -10, -5,  0,  0,   0,  0,  0,   0,  -5,   //
    -5,  4,  4,  5,  5,  4,  4,  -5,  -5,  8,  7,   10, 10, 7,   8,  -5,   //
    -5,  5,  7,  10, 10, 7,  5,  -5,  -5,  10, 4,   5,  5,  4,   10, -5,   //
    -5,  20, 0,  0,  0,  0,  20, -5,  -10, -5, -10, -5, -5, -10, -5, -10,
};
const int king_table[64] = {
    -50, -50, -50, -50, -50, -50, -50, -50, -50, -50, -50, -50, -50, -50, -50, -50,  //
    -50, -50, -50, -50, -50, -50, -50, -50, -50, -50, -50, -50, -50, -50, -50, -50,  //
    -30, -30, -30, -30, -30, -30, -30, -30, -25, -25, -25, -25, -25, -25, -25, -25,  //
    -15, -15, -15, -15, -15, -15, -15, -15, 0,   0,   10,  -15, -15, 0,   20,  0,
};
// Reads the same upside down, so Entry's flip changes nothing here.
const int king_endgame_table[64] = {
    -10, 0, 0,  0,  0,  0,  0, -10, 0,   5, 7,  10, 10, 7,  5, 0,    //
    0,   7, 15, 17, 17, 15, 7, 0,   0,   10, 17, 20, 20, 17, 10, 0,  //
    0,   10, 17, 20, 20, 17, 10, 0, 0,   7, 15, 17, 17, 15, 7, 0,    //
    0,   5, 7,  10, 10, 7,  5, 0,   -10, 0, 0,  0,  0,  0,  0, -10,
};

// XOR with 56 flips the rank and keeps the file, so mirrored squares share an entry: white on 28
// and black on 36 both read entry 36, which is 15 for a pawn.
int Entry(const int* table, int s, int color) { return table[color == WHITE ? (s ^ 56) : s]; }

// Files are stored at 1 to 8, leaving an empty column at each edge so that neighbour lookups need
// no bounds check. Ranks count from the pawn's own side, and the most advanced pawn on a file
// wins.
void ScanPawns(const RefPosition& p, RefEvalTerms& t) {
  for (int c = 0; c < 2; ++c) {
    t.pawn_count[c] = 0;
    for (int i = 0; i < PAWN_FILES; ++i) {
      t.pawns_on_file[c][i] = 0;
      t.pawn_rank[c][i] = NO_PAWN_RANK;
    }
  }
  for (int s = 0; s < SQUARE_COUNT; ++s) {
    int c = p.board[s].color;
    if (p.board[s].piece != PAWN || c == NO_COLOR) continue;
    int f = s % 8;
    int r = c == WHITE ? s / 8 : 7 - s / 8;
    ++t.pawns_on_file[c][f + 1];
    ++t.pawn_count[c];
    if (r > t.pawn_rank[c][f + 1]) t.pawn_rank[c][f + 1] = r;
  }
}

int PawnStructure(const RefEvalTerms& t, int c) {
  int o = c ^ 1;
  if (t.pawn_count[c] == 0) return 0;
  int score = 0;
  for (int i = 1; i <= 8; ++i) {
    int n = t.pawns_on_file[c][i];
    if (n > 0) {
      // One pawn costs nothing, two cost 50, three 100.
      score += 50 - 50 * n;
      if (t.pawns_on_file[c][i - 1] == 0 && t.pawns_on_file[c][i + 1] == 0) score -= 30;
    }
    // Added once per file, so 400 in all when the opponent has no pawns.
    if (t.pawn_count[o] == 0) score += 50;
    // True when the two ranks differ by at most one. Two neighbouring empty files hold the same
    // marker and so earn the 10 as well.
    if (t.pawn_rank[c][i] - 1 <= t.pawn_rank[c][i - 1] &&
        t.pawn_rank[c][i - 1] <= t.pawn_rank[c][i] + 1)
      score += 10;
  }
  return score;
}

}  // namespace

int RefKingSafety(const RefPosition& p, int c) {
  int k = RefFindKing(p, c);
  // Without a king there is no square to index move_rays with.
  if (k < 0) return 0;
  int score = 0;
  for (int r = 0; r < ray_count[KING]; ++r) {
    int a = move_rays[KING][k][r][0];
    if (a == RAY_END) {
      score -= 5;
      continue;
    }
    // Both adjustments can apply: an attacked square holding an own piece nets -5.
    if (RefSquareAttacked(p, a, c ^ 1)) score -= 15;
    if (p.board[a].color == c) score += 10;
  }
  return score;
}

RefEvalTerms RefEvaluate(const RefPosition& p) {
  RefEvalTerms t{};
  int sum[2] = {0, 0};
  for (int s = 0; s < SQUARE_COUNT; ++s)
    if (p.board[s].color != NO_COLOR) t.material[p.board[s].color] += piece_value[p.board[s].piece];
  // One side below 1200 is enough, and this needs the finished material totals of both.
  t.endgame = t.material[WHITE] < 1200 || t.material[BLACK] < 1200;
  for (int s = 0; s < SQUARE_COUNT; ++s) {
    int c = p.board[s].color;
    if (c == NO_COLOR) continue;
    switch (p.board[s].piece) {
      case PAWN: sum[c] += Entry(pawn_table, s, c); break;
      case KNIGHT: sum[c] += Entry(knight_table, s, c); break;
      case BISHOP: sum[c] += Entry(bishop_table, s, c); break;
      case KING: sum[c] += Entry(t.endgame ? king_endgame_table : king_table, s, c); break;
      default: break;
    }
  }
  ScanPawns(p, t);
  for (int c = 0; c < 2; ++c) sum[c] += PawnStructure(t, c);
  if (t.endgame)
    for (int c = 0; c < 2; ++c) sum[c] += RefKingSafety(p, c);
  int white = t.material[WHITE] + sum[WHITE];
  int black = t.material[BLACK] + sum[BLACK];
  t.score = ClampStaticScore(p.side == WHITE ? white - black : black - white);
  return t;
}
