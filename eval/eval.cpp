#include "eval/eval.h"

#include <cstring>

#include "board/attack.h"
#include "board/board.h"
#include "board/keys.h"
#include "board/pieceset.h"

constinit thread_local int material[2] = {};
constinit thread_local int endgame;
constinit thread_local int pawn_count[2] = {};
constinit thread_local int pawns_on_file[2][PAWN_FILES] = {};
constinit thread_local int pawn_rank[2][PAWN_FILES] = {};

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

// A file of the pawn set, shifted down to file a: one bit per rank, at bit
// 8 * rank.
static constexpr uint64_t FILE_A_SQUARES = 0x0101010101010101ULL;

// One colour's pawn tables, built from its pawn set.
static void ScanColor(int c, int* count, int* on_file, int* rank) {
  uint64_t pawns = piece_set[c][PAWN];
  int total = 0;
  for (int f = 0; f < 8; ++f) {
    uint64_t file = (pawns >> f) & FILE_A_SQUARES;
    // Multiplying adds the eight rank bytes up into the top byte.
    int n = static_cast<int>((file * FILE_A_SQUARES) >> 56);
    int r = NO_PAWN_RANK;
    if (file != 0) r = c == WHITE ? RankOf(HighestSquare(file)) : 7 - RankOf(LowestSquare(file));
    on_file[f + 1] = n;
    rank[f + 1] = r;
    total += n;
  }
  on_file[0] = on_file[PAWN_FILES - 1] = 0;
  rank[0] = rank[PAWN_FILES - 1] = NO_PAWN_RANK;
  *count = total;
}

// Which pawns the global tables of each colour describe now, with their
// structure term: the evaluation before often had the same pawns, and then
// there is nothing to copy.
struct PawnsInPlace {
  bool valid;
  uint64_t pawns;
  int structure;
};
static constinit thread_local PawnsInPlace in_place[2] = {};

void ScanPawns() {
  for (int c = WHITE; c <= BLACK; ++c) ScanColor(c, &pawn_count[c], pawns_on_file[c], pawn_rank[c]);
  in_place[WHITE].valid = in_place[BLACK].valid = false;
}

// The structure term of one colour's tables, without the bonus for an
// opponent who has no pawns, which is all that depends on the other colour.
static int OwnStructure(int count, const int* on_file, const int* rank) {
  if (count == 0) return 0;
  int score = 0;
  for (int i = 1; i <= 8; ++i) {
    int n = on_file[i];
    if (n > 0) {
      score += DOUBLED_STEP - DOUBLED_STEP * n;
      if (on_file[i - 1] == 0 && on_file[i + 1] == 0) score += ISOLATED_FILE;
    }
    if (rank[i] - 1 <= rank[i - 1] && rank[i - 1] <= rank[i] + 1) score += ADJACENT_FILES;
  }
  return score;
}

static inline int NoEnemyPawnsBonus(int color) {
  return pawn_count[color] != 0 && pawn_count[color ^ 1] == 0 ? 8 * NO_ENEMY_PAWNS_PER_FILE : 0;
}

int PawnStructure(int color) {
  return OwnStructure(pawn_count[color], pawns_on_file[color], pawn_rank[color]) +
         NoEnemyPawnsBonus(color);
}

// A colour's pawn tables and own structure term depend on its pawns alone,
// and the search meets the same pawns of a colour over and over: a table
// remembers them under the pawn set itself, which leaves no collision to
// fear, and Evaluate copies the remembered tables into place, so that it
// leaves them exactly as a scan would.
struct PawnEntry {
  uint64_t pawns;
  int color;  // -1: never filled
  int count;
  int structure;
  int on_file[PAWN_FILES];
  int rank[PAWN_FILES];
};
static constexpr int PAWN_ENTRIES = 4096;
static constinit thread_local PawnEntry pawn_entries[PAWN_ENTRIES] = {};
static constinit thread_local bool pawn_entries_ready;

static int ColorPawns(int c) {
  uint64_t pawns = piece_set[c][PAWN];
  if (in_place[c].valid && in_place[c].pawns == pawns) return in_place[c].structure;
  uint64_t mix = (pawns ^ static_cast<uint64_t>(c)) * 0x9E3779B97F4A7C15ULL;
  PawnEntry& e = pawn_entries[mix >> 52];
  if (e.pawns != pawns || e.color != c) {
    e.pawns = pawns;
    e.color = c;
    ScanColor(c, &e.count, e.on_file, e.rank);
    e.structure = OwnStructure(e.count, e.on_file, e.rank);
  }
  pawn_count[c] = e.count;
  std::memcpy(pawns_on_file[c], e.on_file, sizeof e.on_file);
  std::memcpy(pawn_rank[c], e.rank, sizeof e.rank);
  in_place[c] = PawnsInPlace{true, pawns, e.structure};
  return e.structure;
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
    if (SquareAttacked(a, other)) score += KING_NEIGHBOUR_ATTACKED;
    if (board[a].color == color) score += KING_NEIGHBOUR_DEFENDED;
  }
  return score;
}

// Adds the table entries of the pieces on `set` (as seen by a colour whose
// squares are read through `flip`) to *sum; returns how many there are.
static inline int SumTable(uint64_t set, const int* table, int flip, int* sum) {
  int count = 0;
  for (; set; set = WithoutLowest(set), ++count) *sum += table[LowestSquare(set) ^ flip];
  return count;
}

static inline int CountPieces(uint64_t set) {
  int count = 0;
  for (; set; set = WithoutLowest(set)) ++count;
  return count;
}

int Evaluate() {
  int positional[2];
  for (int c = WHITE; c <= BLACK; ++c) {
    // A white piece reads its table upside down.
    const int flip = c == WHITE ? 56 : 0;
    const uint64_t* own = piece_set[c];
    int sum = 0;
    int value = piece_value[PAWN] * SumTable(own[PAWN], pawn_table, flip, &sum);
    value += piece_value[KNIGHT] * SumTable(own[KNIGHT], knight_table, flip, &sum);
    value += piece_value[BISHOP] * SumTable(own[BISHOP], bishop_table, flip, &sum);
    value += piece_value[ROOK] * CountPieces(own[ROOK]);
    value += piece_value[QUEEN] * CountPieces(own[QUEEN]);
    material[c] = value;
    positional[c] = sum;
  }
  endgame = (material[WHITE] < ENDGAME_MATERIAL || material[BLACK] < ENDGAME_MATERIAL) ? 1 : 0;
  // The king is worth nothing in material, so its table can wait for the
  // phase.
  const int* king_squares = endgame ? king_endgame_table : king_table;
  SumTable(piece_set[WHITE][KING], king_squares, 56, &positional[WHITE]);
  SumTable(piece_set[BLACK][KING], king_squares, 0, &positional[BLACK]);
  if (!pawn_entries_ready) {
    for (PawnEntry& e : pawn_entries) e.color = -1;
    pawn_entries_ready = true;
  }
  positional[WHITE] += ColorPawns(WHITE);
  positional[BLACK] += ColorPawns(BLACK);
  positional[WHITE] += NoEnemyPawnsBonus(WHITE);
  positional[BLACK] += NoEnemyPawnsBonus(BLACK);
  if (endgame) {
    positional[WHITE] += KingSafety(WHITE);
    positional[BLACK] += KingSafety(BLACK);
  }
  int white = material[WHITE] + positional[WHITE];
  int black = material[BLACK] + positional[BLACK];
  return ClampStaticScore(side == WHITE ? white - black : black - white);
}
