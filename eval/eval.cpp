#include "eval/eval.h"

#include "board/attack.h"
#include "board/board.h"
#include "board/keys.h"
#include "board/pieceset.h"

int material[2];
int endgame;
int pawn_count[2];
int pawns_on_file[2][PAWN_FILES];
int pawn_rank[2][PAWN_FILES];

static const int piece_value[PIECE_TYPES] = {0, 80, 300, 320, 500, 900, 0};

static constexpr int DOUBLED_STEP = 50;
static constexpr int ISOLATED_FILE = -30;
static constexpr int NO_ENEMY_PAWNS_PER_FILE = 50;
static constexpr int ADJACENT_FILES = 10;
static constexpr int KING_EDGE = -5;
static constexpr int KING_NEIGHBOUR_ATTACKED = -15;
static constexpr int KING_NEIGHBOUR_DEFENDED = 10;

// Tables are diagrams seen from white: entry 0 is a8, entry 63 is h1. A
// white piece on s reads entry s ^ 56, a black piece entry s.
static const int pawn_table[SQUARE_COUNT] = {
    0,  0,  0,  0,  0,  0,  0,  0,   //
    50, 50, 50, 50, 50, 50, 50, 50,  //
    10, 10, 13, 15, 15, 13, 10, 10,  //
    7,  7,  11, 10, 10, 11, 7,  7,   //
    5,  3,  12, 15, 15, 0,  0,  0,   //
    8,  2,  8,  -5, -5, 0,  50, 0,   //
    0,  0,  0,  -5, -5, 50, 0,  50,  //
    0,  0,  0,  0,  0,  0,  0,  0,
};
static const int knight_table[SQUARE_COUNT] = {
    -10, -10, -10, -10, -10, -10, -10, -10,  //
    -10, 0,   0,   0,   0,   0,   0,   -10,  //
    -10, 5,   10,  12,  12,  10,  5,   -10,  //
    -10, 5,   12,  15,  15,  12,  5,   -10,  //
    -10, 5,   12,  15,  15,  12,  5,   -10,  //
    -10, 5,   10,  12,  12,  10,  5,   -10,  //
    -10, 0,   0,   0,   0,   0,   0,   -10,  //
    -10, -10, -10, -10, -10, -10, -10, -10,
};
static const int bishop_table[SQUARE_COUNT] = {
    -10, -5, -5,  -5, -5, -5,  -5, -10,  //
    -5,  0,  0,   0,  0,  0,   0,  -5,   //
    -5,  4,  4,   5,  5,  4,   4,  -5,   //
    -5,  8,  7,   10, 10, 7,   8,  -5,   //
    -5,  5,  7,   10, 10, 7,   5,  -5,   //
    -5,  10, 4,   5,  5,  4,   10, -5,   //
    -5,  20, 0,   0,  0,  0,   20, -5,   //
    -10, -5, -10, -5, -5, -10, -5, -10,
};
static const int king_table[SQUARE_COUNT] = {
    -50, -50, -50, -50, -50, -50, -50, -50,  //
    -50, -50, -50, -50, -50, -50, -50, -50,  //
    -50, -50, -50, -50, -50, -50, -50, -50,  //
    -50, -50, -50, -50, -50, -50, -50, -50,  //
    -30, -30, -30, -30, -30, -30, -30, -30,  //
    -25, -25, -25, -25, -25, -25, -25, -25,  //
    -15, -15, -15, -15, -15, -15, -15, -15,  //
    0,   0,   10,  -15, -15, 0,   20,  0,
};
static const int king_endgame_table[SQUARE_COUNT] = {
    -10, 0,  0,  0,  0,  0,  0,  -10,  //
    0,   5,  7,  10, 10, 7,  5,  0,    //
    0,   7,  15, 17, 17, 15, 7,  0,    //
    0,   10, 17, 20, 20, 17, 10, 0,    //
    0,   10, 17, 20, 20, 17, 10, 0,    //
    0,   7,  15, 17, 17, 15, 7,  0,    //
    0,   5,  7,  10, 10, 7,  5,  0,    //
    -10, 0,  0,  0,  0,  0,  0,  -10,
};

static inline int TableIndex(int square, int color) {
  return color == WHITE ? square ^ 56 : square;
}

// A file of the pawn set, shifted down to file a: one bit per rank, at bit
// 8 * rank.
static constexpr uint64_t FILE_A_SQUARES = 0x0101010101010101ULL;

void ScanPawns() {
  for (int c = WHITE; c <= BLACK; ++c) {
    uint64_t pawns = piece_set[c][PAWN];
    int total = 0;
    for (int f = 0; f < 8; ++f) {
      uint64_t on_file = (pawns >> f) & FILE_A_SQUARES;
      // Multiplying adds the eight rank bytes up into the top byte.
      int n = static_cast<int>((on_file * FILE_A_SQUARES) >> 56);
      int r = NO_PAWN_RANK;
      if (on_file != 0)
        r = c == WHITE ? RankOf(HighestSquare(on_file)) : 7 - RankOf(LowestSquare(on_file));
      pawns_on_file[c][f + 1] = n;
      pawn_rank[c][f + 1] = r;
      total += n;
    }
    pawns_on_file[c][0] = pawns_on_file[c][PAWN_FILES - 1] = 0;
    pawn_rank[c][0] = pawn_rank[c][PAWN_FILES - 1] = NO_PAWN_RANK;
    pawn_count[c] = total;
  }
}

int PawnStructure(int color) {
  if (pawn_count[color] == 0) return 0;
  int other = color ^ 1;
  const int* on_file = pawns_on_file[color];
  const int* rank = pawn_rank[color];
  int score = 0;
  for (int i = 1; i <= 8; ++i) {
    int n = on_file[i];
    if (n > 0) {
      score += DOUBLED_STEP - DOUBLED_STEP * n;
      if (on_file[i - 1] == 0 && on_file[i + 1] == 0) score += ISOLATED_FILE;
    }
    if (pawn_count[other] == 0) score += NO_ENEMY_PAWNS_PER_FILE;
    if (rank[i] - 1 <= rank[i - 1] && rank[i - 1] <= rank[i] + 1) score += ADJACENT_FILES;
  }
  return score;
}

int KingSafety(int color) {
  int king = FindKing(color);
  // Without a king there is no neighbourhood to judge.
  if (king < 0) return 0;
  int other = color ^ 1;
  int score = 0;
  for (int r = 0; r < ray_count[KING]; ++r) {
    int a = move_rays[KING][king][r][0];
    if (a == RAY_END) {
      score += KING_EDGE;
      continue;
    }
    if (SquareAttackedFast(a, other)) score += KING_NEIGHBOUR_ATTACKED;
    if (board[a].color == color) score += KING_NEIGHBOUR_DEFENDED;
  }
  return score;
}

// Material and the piece-square values of one colour's pieces of one kind.
static inline void AddPieces(int color, int piece, const int* table, int* positional) {
  int count = 0;
  for (uint64_t set = piece_set[color][piece]; set; set = WithoutLowest(set)) {
    ++count;
    if (table != nullptr) positional[color] += table[TableIndex(LowestSquare(set), color)];
  }
  material[color] += count * piece_value[piece];
}

int Evaluate() {
  material[WHITE] = material[BLACK] = 0;
  int positional[2] = {0, 0};
  for (int c = WHITE; c <= BLACK; ++c) {
    AddPieces(c, PAWN, pawn_table, positional);
    AddPieces(c, KNIGHT, knight_table, positional);
    AddPieces(c, BISHOP, bishop_table, positional);
    AddPieces(c, ROOK, nullptr, positional);
    AddPieces(c, QUEEN, nullptr, positional);
  }
  endgame = (material[WHITE] < ENDGAME_MATERIAL || material[BLACK] < ENDGAME_MATERIAL) ? 1 : 0;
  // The king is worth nothing in material, so its table can wait for the
  // phase.
  const int* king_squares = endgame ? king_endgame_table : king_table;
  for (int c = WHITE; c <= BLACK; ++c)
    for (uint64_t kings = piece_set[c][KING]; kings; kings = WithoutLowest(kings))
      positional[c] += king_squares[TableIndex(LowestSquare(kings), c)];
  ScanPawns();
  positional[WHITE] += PawnStructure(WHITE);
  positional[BLACK] += PawnStructure(BLACK);
  if (endgame) {
    positional[WHITE] += KingSafety(WHITE);
    positional[BLACK] += KingSafety(BLACK);
  }
  int white = material[WHITE] + positional[WHITE];
  int black = material[BLACK] + positional[BLACK];
  return side == WHITE ? white - black : black - white;
}
