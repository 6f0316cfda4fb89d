#include "eval/teval.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "board/pieceset.h"
#include "board/raysets.h"
#include "board/see.h"
#include "eval/eval.h"

static constexpr uint64_t FILE_A = 0x0101010101010101ULL;
static constexpr uint64_t FILE_H = FILE_A << 7;
static constexpr uint64_t DARK_SQUARES = 0xAA55AA55AA55AA55ULL;  // a1 is dark
static constexpr uint64_t CENTRE_FILES = (FILE_A << 2) | (FILE_A << 3) | (FILE_A << 4) | (FILE_A << 5);
static constexpr uint64_t CENTRE = 0x0000001818000000ULL;  // d4, e4, d5, e5
static constexpr uint64_t LONG_DIAGONALS = 0x8040201008040201ULL | 0x0102040810204080ULL;
// The rank a double push crosses, of each side.
static constexpr uint64_t THIRD_RANKS[2] = {0x0000000000FF0000ULL, 0x0000FF0000000000ULL};
// The second to fourth ranks of each side.
static constexpr uint64_t SPACE_RANKS[2] = {0x00000000FFFFFF00ULL, 0x00FFFFFF00000000ULL};
static constexpr int PHASE_WEIGHT[PIECE_TYPES] = {0, 0, 1, 1, 2, 4, 0};

// The endgame knowledge outside the weights. The side ahead without pawns
// and with no more than a minor piece cannot win; a minor piece more and no
// pawns hardly wins; bishops of opposite colours draw many pawn endings.
static constexpr int SCALE_CANNOT_WIN = 0;
static constexpr int SCALE_MINOR_AHEAD = 8;
static constexpr int SCALE_OPPOSITE_BISHOPS = 32;
// Endings that a rule knows to be drawn whatever the terms say shrink the
// whole score, middlegame half included: rook pawns, alone or with the
// bishop that cannot cover their corner, with the enemy king there, and a
// queen against a rook
// or bishop pawn on the seventh with its king beside it and the queen's own
// king too far to help.
static constexpr int SCALE_DEAD_DRAW = 0;
static constexpr int SCALE_QUEEN_HELD = 4;
static constexpr int CORNER_REACH = 1;        // king steps from the promotion square
static constexpr int QUEEN_KING_TOO_FAR = 5;  // king steps from the promotion square
static constexpr uint64_t ROOK_AND_BISHOP_FILES = FILE_A | FILE_A << 2 | FILE_H >> 2 | FILE_H;
// A lone king is driven to the edge, the other king comes near, and against
// bishop and knight the corner of the bishop's colour is the one to reach.
static constexpr int MOPUP_EDGE = 20;     // per step of the lone king from the centre
static constexpr int MOPUP_KINGS = 8;     // per step the kings are nearer than the farthest
static constexpr int MOPUP_CORNER = 30;   // per step of the lone king nearer the mating corner
static constexpr int FARTHEST_KINGS = 14;  // Manhattan distance of opposite corners
// Ranks counted from a pawn's own side.
static constexpr int LAST_RANK = 7;
static constexpr int OUTPOST_FIRST_RANK = 3;
static constexpr int OUTPOST_LAST_RANK = 5;
static constexpr int SEVENTH_RANK = 6;
static constexpr int KING_ATTACKERS_NEEDED = 2;
// The units of the attack on a king by the attacking piece: per zone
// square it attacks, and per safe check it could give.
static constexpr int ZONE_ATTACK_UNIT[PIECE_TYPES] = {0, 1, 2, 2, 3, 5, 0};
static constexpr int SAFE_CHECK_UNIT[PIECE_TYPES] = {0, 0, 4, 3, 4, 4, 0};
static constexpr int KING_DANGER_DIVISOR = 16;
static constexpr int KING_DANGER_UNITS_MAX = 60;

static inline int WeightIndex(const TaperedPair& w) {
  return static_cast<int>((reinterpret_cast<const char*>(&w) - reinterpret_cast<const char*>(&tapered_weights)) /
                          static_cast<long>(sizeof(TaperedPair)));
}

// A middlegame and an endgame value in one word, the endgame's in the upper
// half, so that one addition adds both. Unsigned, so that a negative half
// carries into the other by wrapping instead of by undefined overflow; each
// side's halves stay inside 16 bits, even with fifteen queens, which is all
// the unpacking needs.
struct Sum {
  uint32_t both;
};

static inline uint32_t Packed(const TaperedPair& w) {
  return (static_cast<uint32_t>(w.eg) << 16) + static_cast<uint32_t>(w.mg);
}
static inline int MiddlegameOf(Sum s) { return static_cast<int16_t>(static_cast<uint16_t>(s.both)); }
static inline int EndgameOf(Sum s) {
  return static_cast<int16_t>(static_cast<uint16_t>((s.both - static_cast<uint32_t>(MiddlegameOf(s))) >> 16));
}

// What the piece pass learns that the pawn, threat and king passes read.
struct Maps {
  uint64_t occupied;
  uint64_t pawn_attacks[2];
  uint64_t piece_attacks[2][PIECE_TYPES];  // of the knights, bishops, rooks and queens, by kind
  uint64_t all_attacks[2];
  uint64_t king_zone[2];  // around the king of that colour
  int king_square[2];     // -1 without a king
  int zone_attackers[2];  // pieces of that colour that attack the enemy zone
  int zone_attacks[2][PIECE_TYPES];
  int phase;  // of the pieces counted so far
};

// Where the tracing evaluation writes; only read when tracing.
static constinit thread_local TaperedTrace* trace;

static inline int Popcount(uint64_t x) {
#ifdef __POPCNT__
  return std::popcount(x);
#else
  x = x - ((x >> 1) & 0x5555555555555555ULL);
  x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<int>((x * 0x0101010101010101ULL) >> 56);
#endif
}

template <bool TRACE>
static inline void Add(Sum* sum, const TaperedPair& w, int n, int color) {
  sum[color].both += Packed(w) * static_cast<uint32_t>(n);
  if (TRACE) trace->count[WeightIndex(w)] += color == WHITE ? n : -n;
}

static inline int RelativeRank(int color, int square) {
  return color == WHITE ? RankOf(square) : LAST_RANK - RankOf(square);
}

// The king's distance of any two squares, and the squares at each distance
// from a square, for finding the nearest of a set in a few steps.
struct DistanceRings {
  uint64_t ring[SQUARE_COUNT][RANKS];
  uint8_t distance[SQUARE_COUNT][SQUARE_COUNT];
};
static constexpr DistanceRings MakeDistanceRings() {
  DistanceRings r{};
  for (int a = 0; a < SQUARE_COUNT; ++a)
    for (int b = 0; b < SQUARE_COUNT; ++b) {
      const int files = (a & 7) > (b & 7) ? (a & 7) - (b & 7) : (b & 7) - (a & 7);
      const int ranks = (a >> 3) > (b >> 3) ? (a >> 3) - (b >> 3) : (b >> 3) - (a >> 3);
      r.distance[a][b] = static_cast<uint8_t>(files > ranks ? files : ranks);
      r.ring[a][r.distance[a][b]] |= uint64_t{1} << b;
    }
  return r;
}
static constexpr DistanceRings DISTANCE_RINGS = MakeDistanceRings();

static inline int Distance(int a, int b) { return DISTANCE_RINGS.distance[a][b]; }

static inline int ManhattanDistance(int a, int b) {
  return std::abs(FileOf(a) - FileOf(b)) + std::abs(RankOf(a) - RankOf(b));
}

// Steps from the four centre squares, 0 to 6.
static inline int CentreDistance(int s) {
  int f = FileOf(s) < 4 ? 3 - FileOf(s) : FileOf(s) - 4;
  int r = RankOf(s) < 4 ? 3 - RankOf(s) : RankOf(s) - 4;
  return f + r;
}

// Squares on the ranks in front of `rank` as seen by `color`.
static inline uint64_t AheadOfRank(int color, int rank) {
  if (color == WHITE) return rank >= LAST_RANK ? 0 : ~uint64_t{0} << (8 * (rank + 1));
  return rank <= 0 ? 0 : ~uint64_t{0} >> (8 * (8 - rank));
}

static inline uint64_t FileMask(int file) { return FILE_A << file; }

static inline uint64_t AdjacentFiles(int file) {
  return (file > 0 ? FileMask(file - 1) : 0) | (file < 7 ? FileMask(file + 1) : 0);
}

static inline uint64_t PawnAttacksOf(int color, uint64_t pawns) {
  if (color == WHITE) return ((pawns & ~FILE_A) << 7) | ((pawns & ~FILE_H) << 9);
  return ((pawns & ~FILE_A) >> 9) | ((pawns & ~FILE_H) >> 7);
}

// The squares a slider reaches along one line: up to and including the
// first occupied one. The square at the line's far corner (h8 for the
// rising lines, a1 for the falling ones) has nothing beyond it, so it
// serves as the blocker of a line that has none.
static inline uint64_t RisingAttacks(int s, int l, uint64_t occupied) {
  const uint64_t line = ray_sets.line[s][l];
  return line ^ ray_sets.line[LowestSquare((line & occupied) | SquareBit(63))][l];
}

static inline uint64_t FallingAttacks(int s, int l, uint64_t occupied) {
  const uint64_t line = ray_sets.line[s][l];
  return line ^ ray_sets.line[HighestSquare((line & occupied) | SquareBit(0))][l];
}

// Lines 0 and 2 (rook) and 4 and 5 (bishop) rise; 1, 3, 6 and 7 fall.
static inline uint64_t RookAttacks(int s, uint64_t occupied) {
  return RisingAttacks(s, 0, occupied) | FallingAttacks(s, 1, occupied) | RisingAttacks(s, 2, occupied) |
         FallingAttacks(s, 3, occupied);
}

static inline uint64_t BishopAttacks(int s, uint64_t occupied) {
  return RisingAttacks(s, 4, occupied) | RisingAttacks(s, 5, occupied) | FallingAttacks(s, 6, occupied) |
         FallingAttacks(s, 7, occupied);
}

template <int PIECE>
static inline uint64_t PieceAttacks(int s, uint64_t occupied) {
  if (PIECE == KNIGHT) return ray_sets.knight[s];
  if (PIECE == BISHOP) return BishopAttacks(s, occupied);
  if (PIECE == ROOK) return RookAttacks(s, occupied);
  return BishopAttacks(s, occupied) | RookAttacks(s, occupied);
}

template <int PIECE>
static inline const TaperedPair& Mobility(int count) {
  const TaperedWeights& w = tapered_weights;
  if (PIECE == KNIGHT) return w.knight_mobility[count < KNIGHT_MOBILITY_SIZE ? count : KNIGHT_MOBILITY_SIZE - 1];
  if (PIECE == BISHOP) return w.bishop_mobility[count < BISHOP_MOBILITY_SIZE ? count : BISHOP_MOBILITY_SIZE - 1];
  if (PIECE == ROOK) return w.rook_mobility[count < ROOK_MOBILITY_SIZE ? count : ROOK_MOBILITY_SIZE - 1];
  return w.queen_mobility[count < QUEEN_MOBILITY_SIZE ? count : QUEEN_MOBILITY_SIZE - 1];
}

// A minor piece on the enemy's half that a pawn of its own defends and no
// enemy pawn can ever chase away.
static inline bool IsOutpost(int color, int s, const Maps& m) {
  int rank = RelativeRank(color, s);
  if (rank < OUTPOST_FIRST_RANK || rank > OUTPOST_LAST_RANK) return false;
  if ((m.pawn_attacks[color] & SquareBit(s)) == 0) return false;
  uint64_t chasers = AdjacentFiles(FileOf(s)) & AheadOfRank(color, RankOf(s));
  return (chasers & piece_set[color ^ 1][PAWN]) == 0;
}

// Material, squares, mobility, files and outposts of one colour's pieces
// of one kind; their attacks go into the maps.
template <bool TRACE, int PIECE>
static void PiecesOfKind(int c, Maps* m, Sum* sum) {
  const TaperedWeights& w = tapered_weights;
  const int o = c ^ 1;
  const int flip = c == WHITE ? 56 : 0;
  const uint64_t safe = ~color_set[c] & ~m->pawn_attacks[o];
  const uint64_t enemy_zone = m->king_zone[o];
  const uint64_t all_pawns = piece_set[WHITE][PAWN] | piece_set[BLACK][PAWN];
  const uint64_t knights = PIECE == KNIGHT ? piece_set[c][KNIGHT] : 0;
  const int rammed = knights != 0 ? Popcount(piece_set[WHITE][PAWN] & (piece_set[BLACK][PAWN] >> 8)) : 0;
  for (uint64_t set = piece_set[c][PIECE]; set; set = WithoutLowest(set)) {
    const int s = LowestSquare(set);
    m->phase += PHASE_WEIGHT[PIECE];
    Add<TRACE>(sum, w.material[PIECE], 1, c);
    Add<TRACE>(sum, w.square[PIECE][s ^ flip], 1, c);
    const uint64_t attacks = PieceAttacks<PIECE>(s, m->occupied);
    Add<TRACE>(sum, Mobility<PIECE>(Popcount(attacks & safe)), 1, c);
    m->all_attacks[c] |= attacks;
    m->piece_attacks[c][PIECE] |= attacks;
    if (PIECE == KNIGHT || PIECE == BISHOP) {
      if (IsOutpost(c, s, *m)) Add<TRACE>(sum, PIECE == KNIGHT ? w.knight_outpost : w.bishop_outpost, 1, c);
      if (RelativeRank(c, s) < LAST_RANK && (all_pawns & SquareBit(c == WHITE ? s + 8 : s - 8)) != 0)
        Add<TRACE>(sum, w.minor_behind_pawn, 1, c);
      if (m->king_square[c] >= 0) Add<TRACE>(sum, w.minor_king_distance, Distance(s, m->king_square[c]), c);
      if (PIECE == BISHOP) {
        const uint64_t colour = (DARK_SQUARES & SquareBit(s)) != 0 ? DARK_SQUARES : ~DARK_SQUARES;
        if (const int n = Popcount(piece_set[c][PAWN] & colour)) Add<TRACE>(sum, w.bishop_pawn_colour, n, c);
        if ((LONG_DIAGONALS & SquareBit(s)) != 0 && Popcount(BishopAttacks(s, all_pawns) & CENTRE) > 1)
          Add<TRACE>(sum, w.bishop_long_diagonal, 1, c);
      } else if (rammed != 0) {
        Add<TRACE>(sum, w.knight_rammed_pawns, rammed, c);
      }
    } else if (PIECE == ROOK) {
      const uint64_t file = FileMask(FileOf(s));
      if ((file & all_pawns) == 0)
        Add<TRACE>(sum, w.rook_open_file, 1, c);
      else if ((file & piece_set[c][PAWN]) == 0)
        Add<TRACE>(sum, w.rook_half_open_file, 1, c);
      if (RelativeRank(c, s) == SEVENTH_RANK) Add<TRACE>(sum, w.rook_seventh_rank, 1, c);
      if ((file & piece_set[o][QUEEN]) != 0) Add<TRACE>(sum, w.rook_queen_file, 1, c);
    }
    if (attacks & enemy_zone) {
      ++m->zone_attackers[c];
      m->zone_attacks[c][PIECE] += Popcount(attacks & enemy_zone);
    }
  }
}

template <bool TRACE>
static void Pieces(int c, Maps* m, Sum* sum) {
  PiecesOfKind<TRACE, KNIGHT>(c, m, sum);
  PiecesOfKind<TRACE, BISHOP>(c, m, sum);
  PiecesOfKind<TRACE, ROOK>(c, m, sum);
  PiecesOfKind<TRACE, QUEEN>(c, m, sum);
  const TaperedWeights& w = tapered_weights;
  if (WithoutLowest(piece_set[c][BISHOP]) != 0) Add<TRACE>(sum, w.bishop_pair, 1, c);
  // Knights gain with the pawns on the board and rooks lose: the pawns
  // block the long lines and leave the knight its footholds.
  if (const int pawns = Popcount(piece_set[c][PAWN])) {
    if (const int n = Popcount(piece_set[c][KNIGHT])) Add<TRACE>(sum, w.knight_pawns, n * pawns, c);
    if (const int n = Popcount(piece_set[c][ROOK])) Add<TRACE>(sum, w.rook_pawns, n * pawns, c);
  }
}

// The pawns of one colour: material, squares and structure, which depend on
// the pawns alone; returns the passed pawns.
template <bool TRACE>
static uint64_t PawnStructure(int c, const uint64_t* pawn_attacks, Sum* sum) {
  const TaperedWeights& w = tapered_weights;
  const int o = c ^ 1;
  const int flip = c == WHITE ? 56 : 0;
  const uint64_t own = piece_set[c][PAWN];
  const uint64_t enemy = piece_set[o][PAWN];
  uint64_t passed = 0;
  for (uint64_t set = own; set; set = WithoutLowest(set)) {
    const int s = LowestSquare(set);
    const int file = FileOf(s);
    const int rank = RelativeRank(c, s);
    Add<TRACE>(sum, w.material[PAWN], 1, c);
    Add<TRACE>(sum, w.square[PAWN][s ^ flip], 1, c);
    const uint64_t ahead = AheadOfRank(c, RankOf(s));
    const uint64_t front = FileMask(file) & ahead;
    const uint64_t neighbours = AdjacentFiles(file);
    const bool doubled = (front & own) != 0;
    const bool isolated = (neighbours & own) == 0;
    const bool supported = (ray_sets.pawn_attackers[c][s] & own) != 0;
    const uint64_t beside = neighbours & (uint64_t{0xFF} << (8 * RankOf(s)));
    const bool phalanx = (beside & own) != 0;
    if (doubled) Add<TRACE>(sum, w.doubled_pawn, 1, c);
    if (isolated) Add<TRACE>(sum, w.isolated_pawn, 1, c);
    if (supported) Add<TRACE>(sum, w.supported_pawn[rank], 1, c);
    if (phalanx) Add<TRACE>(sum, w.phalanx_pawn[rank], 1, c);
    const int stop = c == WHITE ? s + 8 : s - 8;
    const bool backward = !isolated && !supported && !phalanx && rank < LAST_RANK &&
                          (neighbours & ~ahead & own) == 0 && (pawn_attacks[o] & SquareBit(stop)) != 0;
    if (backward) Add<TRACE>(sum, w.backward_pawn, 1, c);
    if ((isolated || backward) && (front & enemy) == 0) Add<TRACE>(sum, w.unopposed_weak_pawn, 1, c);
    if (doubled || (front & enemy) != 0) continue;
    if (const uint64_t sentries = neighbours & ahead & enemy) {
      if (Popcount(neighbours & ~ahead & own) >= Popcount(sentries)) Add<TRACE>(sum, w.candidate_passer[rank], 1, c);
      continue;
    }
    Add<TRACE>(sum, w.passed_pawn[rank], 1, c);
    passed |= SquareBit(s);
  }
  const uint64_t area = CENTRE_FILES & SPACE_RANKS[c] & ~own & ~pawn_attacks[o];
  const uint64_t behind = c == WHITE ? own >> 8 | own >> 16 | own >> 24 : own << 8 | own << 16 | own << 24;
  if (const int n = Popcount(area) + Popcount(area & behind)) Add<TRACE>(sum, w.space, n, c);
  return passed;
}

// What a passed pawn is worth beyond its rank: its path, the square before
// it, and in the endgame the kings' distance to that square.
template <bool TRACE>
static void PassedPawns(int c, uint64_t passed, const Maps& m, Sum* sum) {
  const TaperedWeights& w = tapered_weights;
  const int o = c ^ 1;
  for (; passed; passed = WithoutLowest(passed)) {
    const int s = LowestSquare(passed);
    const int rank = RelativeRank(c, s);
    if (rank >= LAST_RANK) continue;
    const int stop = c == WHITE ? s + 8 : s - 8;
    const uint64_t front = FileMask(FileOf(s)) & AheadOfRank(c, RankOf(s));
    if ((front & m.occupied) == 0) Add<TRACE>(sum, w.passed_free_path[rank], 1, c);
    if ((m.all_attacks[o] & SquareBit(stop)) == 0) Add<TRACE>(sum, w.passed_safe_stop[rank], 1, c);
    if ((m.all_attacks[o] & front) == 0) Add<TRACE>(sum, w.passed_safe_path[rank], 1, c);
    if (m.king_square[c] >= 0) Add<TRACE>(sum, w.passed_own_king[rank], Distance(m.king_square[c], stop), c);
    if (m.king_square[o] >= 0) Add<TRACE>(sum, w.passed_enemy_king[rank], Distance(m.king_square[o], stop), c);
    if (piece_set[c][ROOK] & RookAttacks(s, m.occupied) & FileMask(FileOf(s)) & ~front)
      Add<TRACE>(sum, w.rook_behind_passer, 1, c);
  }
}

// The pawn terms of both colours depend on the pawns alone, and the search
// meets the same pawns over and over: a table keeps them under the two pawn
// sets themselves, so no two pawn structures can share an entry.
struct TaperedPawns {
  uint64_t white;
  uint64_t black;
  Sum sum[2];
  uint64_t passed[2];
};
static constexpr int PAWN_TABLE_BITS = 12;
static constinit thread_local TaperedPawns pawn_table[1 << PAWN_TABLE_BITS] = {};
static constinit thread_local bool pawn_table_ready;

template <bool TRACE>
static void Pawns(const Maps& m, Sum* sum) {
  Sum pawn_sum[2] = {};
  uint64_t passed[2];
  if (TRACE) {
    for (int c = WHITE; c <= BLACK; ++c) passed[c] = PawnStructure<TRACE>(c, m.pawn_attacks, pawn_sum);
  } else {
    if (!pawn_table_ready) {
      // An empty table must not answer for positions without pawns.
      for (TaperedPawns& e : pawn_table) e.white = e.black = ~uint64_t{0};
      pawn_table_ready = true;
    }
    const uint64_t white = piece_set[WHITE][PAWN];
    const uint64_t black = piece_set[BLACK][PAWN];
    const uint64_t mix = (white * 0x9E3779B97F4A7C15ULL) ^ (black * 0xC2B2AE3D27D4EB4FULL);
    TaperedPawns& e = pawn_table[mix >> (64 - PAWN_TABLE_BITS)];
    if (e.white != white || e.black != black) {
      e.white = white;
      e.black = black;
      e.sum[WHITE] = e.sum[BLACK] = Sum{0};
      for (int c = WHITE; c <= BLACK; ++c) e.passed[c] = PawnStructure<false>(c, m.pawn_attacks, e.sum);
    }
    for (int c = WHITE; c <= BLACK; ++c) {
      pawn_sum[c] = e.sum[c];
      passed[c] = e.passed[c];
    }
  }
  for (int c = WHITE; c <= BLACK; ++c) {
    sum[c].both += pawn_sum[c].both;
    PassedPawns<TRACE>(c, passed[c], m, sum);
  }
}

// The nearest pawn of `pawns` in front of `rank` as seen by `color`, by its
// rank counted from `color`'s side; -1 when there is none.
static inline int NearestInFront(int color, uint64_t pawns, int rank) {
  pawns &= AheadOfRank(color, rank);
  if (pawns == 0) return -1;
  return RelativeRank(color, color == WHITE ? LowestSquare(pawns) : HighestSquare(pawns));
}

// The checks that the pieces of `c` could give the enemy king on `k` from
// squares that the king's side does not guard.
template <bool TRACE>
static int SafeChecks(int c, int k, const Maps& m, Sum* sum) {
  const TaperedWeights& w = tapered_weights;
  const uint64_t safe = ~m.all_attacks[c ^ 1] & ~color_set[c];
  const uint64_t diagonal = BishopAttacks(k, m.occupied);
  const uint64_t straight = RookAttacks(k, m.occupied);
  const uint64_t from[PIECE_TYPES] = {0, 0, ray_sets.knight[k], diagonal, straight, diagonal | straight, 0};
  int units = 0;
  for (int piece = KNIGHT; piece <= QUEEN; ++piece)
    if (uint64_t set = from[piece] & m.piece_attacks[c][piece] & safe) {
      const int checks = Popcount(set);
      Add<TRACE>(sum, w.safe_check[piece], checks, c);
      units += SAFE_CHECK_UNIT[piece] * checks;
    }
  return units;
}

// The king of one colour: its square, its pawn shelter and the enemy's
// pawn storm, and the enemy's attack on its zone.
template <bool TRACE>
static void King(int c, const Maps& m, Sum* sum) {
  const TaperedWeights& w = tapered_weights;
  const int o = c ^ 1;
  const int k = m.king_square[c];
  if (k < 0) return;
  Add<TRACE>(sum, w.square[KING][k ^ (c == WHITE ? 56 : 0)], 1, c);
  const int king_file = FileOf(k);
  const int first = king_file > 0 ? king_file - 1 : 0;
  const int last = king_file < 7 ? king_file + 1 : 7;
  const uint64_t flank = FileMask(king_file) | AdjacentFiles(king_file);
  const uint64_t all_pawns = piece_set[WHITE][PAWN] | piece_set[BLACK][PAWN];
  if ((flank & all_pawns) == 0) Add<TRACE>(sum, w.pawnless_flank, 1, c);
  if (all_pawns != 0) {
    int nearest = 1;
    while ((DISTANCE_RINGS.ring[k][nearest] & all_pawns) == 0) ++nearest;
    Add<TRACE>(sum, w.king_pawn_distance, nearest, c);
  }
  const uint64_t defenders = piece_set[c][PAWN] | piece_set[c][KNIGHT] | piece_set[c][BISHOP];
  const int defending = Popcount(m.king_zone[c] & defenders);
  Add<TRACE>(sum, w.king_defenders[defending < LAST_RANK ? defending : LAST_RANK], 1, c);
  const uint64_t defended =
      m.pawn_attacks[c] | m.piece_attacks[c][KNIGHT] | m.piece_attacks[c][BISHOP] | m.piece_attacks[c][ROOK];
  if (const int n = Popcount(m.king_zone[c] & m.all_attacks[o] & ~defended))
    Add<TRACE>(sum, w.weak_zone_square, n, o);
  for (int f = first; f <= last; ++f) {
    int shelter = NearestInFront(c, piece_set[c][PAWN] & FileMask(f), RankOf(k));
    Add<TRACE>(sum, w.pawn_shelter[shelter < 0 ? 0 : shelter], 1, c);
    int storm = NearestInFront(c, piece_set[o][PAWN] & FileMask(f), RankOf(k));
    Add<TRACE>(sum, w.pawn_storm[storm < 0 ? 0 : LAST_RANK - storm], 1, c);
  }
  // The enemy's attack counts for the enemy.
  const int attackers = m.zone_attackers[o] < LAST_RANK ? m.zone_attackers[o] : LAST_RANK;
  Add<TRACE>(sum, w.king_attackers[attackers], 1, o);
  int units = SafeChecks<TRACE>(o, k, m, sum);
  if (m.zone_attackers[o] >= KING_ATTACKERS_NEEDED) {
    for (int piece = PAWN; piece <= QUEEN; ++piece) {
      if (m.zone_attacks[o][piece] != 0) Add<TRACE>(sum, w.king_zone_attack[piece], m.zone_attacks[o][piece], o);
      units += ZONE_ATTACK_UNIT[piece] * m.zone_attacks[o][piece];
    }
    if (units > KING_DANGER_UNITS_MAX) units = KING_DANGER_UNITS_MAX;
    if (units > 0) {
      const int danger = units * units / KING_DANGER_DIVISOR;
      Add<TRACE>(sum, w.king_danger, danger, o);
      if (piece_set[o][QUEEN] == 0) Add<TRACE>(sum, w.king_danger_no_queen, danger, o);
    }
  }
}

// Enemy pieces that a pawn, a minor piece or a rook of `c` attacks, enemy
// pawns it attacks that no enemy piece defends, hanging pieces, and what
// its king attacks undefended.
template <bool TRACE>
static void Threats(int c, const Maps& m, Sum* sum) {
  const TaperedWeights& w = tapered_weights;
  const int o = c ^ 1;
  const uint64_t undefended = ~m.all_attacks[o];
  const uint64_t minor_attacks = m.piece_attacks[c][KNIGHT] | m.piece_attacks[c][BISHOP];
  uint64_t hanging = 0;
  for (int piece = PAWN; piece <= QUEEN; ++piece) {
    uint64_t targets = piece_set[o][piece];
    if (targets == 0) continue;
    if (piece == PAWN)
      targets &= undefended;
    else
      hanging |= targets;
    if (uint64_t set = targets & m.pawn_attacks[c]) Add<TRACE>(sum, w.threat_by_pawn[piece], Popcount(set), c);
    if (uint64_t set = targets & minor_attacks) Add<TRACE>(sum, w.threat_by_minor[piece], Popcount(set), c);
    if (uint64_t set = targets & m.piece_attacks[c][ROOK]) Add<TRACE>(sum, w.threat_by_rook[piece], Popcount(set), c);
  }
  if (uint64_t set = hanging & m.all_attacks[c] & undefended) Add<TRACE>(sum, w.hanging_piece, Popcount(set), c);
  if (m.king_square[c] >= 0)
    if (uint64_t set = ray_sets.king[m.king_square[c]] & color_set[o] & undefended)
      Add<TRACE>(sum, w.threat_by_king, Popcount(set), c);
  // A push may step from the second rank to the fourth when both squares
  // are free; it must land where no enemy pawn takes it, and where the
  // enemy does not attack it unless its own side defends it.
  const uint64_t empty = ~m.occupied;
  const uint64_t own_pawns = piece_set[c][PAWN];
  uint64_t pushes = (c == WHITE ? own_pawns << 8 : own_pawns >> 8) & empty;
  pushes |= (c == WHITE ? (pushes & THIRD_RANKS[WHITE]) << 8 : (pushes & THIRD_RANKS[BLACK]) >> 8) & empty;
  pushes &= ~m.pawn_attacks[o] & (m.all_attacks[c] | ~m.all_attacks[o]);
  const uint64_t pieces = color_set[o] & ~piece_set[o][PAWN] & ~piece_set[o][KING];
  if (const int n = Popcount(PawnAttacksOf(c, pushes) & pieces)) Add<TRACE>(sum, w.pawn_push_threat, n, c);
}

static inline int NonPawnValue(int c) {
  int value = 0;
  for (int piece = KNIGHT; piece <= QUEEN; ++piece) value += exchange_value[piece] * Popcount(piece_set[c][piece]);
  return value;
}

static inline int Minors(int c) { return Popcount(piece_set[c][KNIGHT] | piece_set[c][BISHOP]); }

static inline bool HasPawnsOrMajors(int c) {
  return (piece_set[c][PAWN] | piece_set[c][ROOK] | piece_set[c][QUEEN]) != 0;
}

// Neither side can force mate: king against king with at most a minor
// piece each, or against two knights.
static bool IsDrawnByMaterial() {
  if (HasPawnsOrMajors(WHITE) || HasPawnsOrMajors(BLACK)) return false;
  int white = Minors(WHITE);
  int black = Minors(BLACK);
  if (white <= 1 && black <= 1) return true;
  bool white_two_knights = white == 2 && piece_set[WHITE][BISHOP] == 0;
  bool black_two_knights = black == 2 && piece_set[BLACK][BISHOP] == 0;
  return (white_two_knights && black == 0) || (black_two_knights && white == 0);
}

// A lone king against pieces that mate it, with no pawns: how far the win
// has come (at least 1); 0 when the position is no such ending.
static int MopUp(int strong) {
  const int weak = strong ^ 1;
  if (color_set[weak] != piece_set[weak][KING] || piece_set[strong][PAWN] != 0) return 0;
  const int knights = Popcount(piece_set[strong][KNIGHT]);
  const int bishops = Popcount(piece_set[strong][BISHOP]);
  const bool heavy = (piece_set[strong][ROOK] | piece_set[strong][QUEEN]) != 0;
  if (!heavy && bishops == 0) return 0;
  if (!heavy && bishops + knights < 2) return 0;
  const int lone = FindKing(weak);
  const int own = FindKing(strong);
  if (lone < 0 || own < 0) return 0;
  int score = MOPUP_EDGE * CentreDistance(lone) + MOPUP_KINGS * (FARTHEST_KINGS - ManhattanDistance(lone, own));
  if (!heavy && bishops == 1 && knights >= 1) {
    // Only the corners of the bishop's colour can be mated in.
    const bool dark = (piece_set[strong][BISHOP] & DARK_SQUARES) != 0;
    const int a = dark ? 0 : 56;   // a1 or a8
    const int b = dark ? 63 : 7;   // h8 or h1
    int d = ManhattanDistance(lone, a) < ManhattanDistance(lone, b) ? ManhattanDistance(lone, a)
                                                                     : ManhattanDistance(lone, b);
    score += MOPUP_CORNER * (FARTHEST_KINGS - d);
  }
  return score + 1;
}

// How much of the endgame half counts, judged for the side it favours.
static int ScaleFor(int strong) {
  const int weak = strong ^ 1;
  if (piece_set[strong][PAWN] == 0) {
    const int strong_value = NonPawnValue(strong);
    if (strong_value <= exchange_value[BISHOP]) return SCALE_CANNOT_WIN;
    if (strong_value - NonPawnValue(weak) <= exchange_value[BISHOP]) return SCALE_MINOR_AHEAD;
  }
  const uint64_t white_bishops = piece_set[WHITE][BISHOP];
  const uint64_t black_bishops = piece_set[BLACK][BISHOP];
  const uint64_t others = piece_set[WHITE][KNIGHT] | piece_set[WHITE][ROOK] | piece_set[WHITE][QUEEN] |
                          piece_set[BLACK][KNIGHT] | piece_set[BLACK][ROOK] | piece_set[BLACK][QUEEN];
  if (others == 0 && Popcount(white_bishops) == 1 && Popcount(black_bishops) == 1 &&
      ((white_bishops & DARK_SQUARES) != 0) != ((black_bishops & DARK_SQUARES) != 0))
    return SCALE_OPPOSITE_BISHOPS;
  return SCALE_NORMAL;
}

static inline int PromotionSquare(int color, int square) {
  return color == WHITE ? 56 + FileOf(square) : FileOf(square);
}

static inline bool IsDark(int square) { return (DARK_SQUARES & SquareBit(square)) != 0; }

// Pawns on one rook file only, no piece or just a bishop that never covers
// their promotion square, and the enemy king on or beside that square, with
// no pawn of its own that a capture could turn into a pawn of another file.
// Giving up the bishop leaves the same draw, so both count alike.
static bool IsRookPawnCornerDraw(int strong) {
  const int weak = strong ^ 1;
  const uint64_t pawns = piece_set[strong][PAWN];
  const uint64_t bishops = piece_set[strong][BISHOP];
  if (pawns == 0 || WithoutLowest(bishops) != 0 || piece_set[weak][PAWN] != 0) return false;
  if ((piece_set[strong][KNIGHT] | piece_set[strong][ROOK] | piece_set[strong][QUEEN]) != 0) return false;
  if ((pawns & ~FILE_A) != 0 && (pawns & ~FILE_H) != 0) return false;
  const int corner = PromotionSquare(strong, LowestSquare(pawns));
  if (bishops != 0 && IsDark(LowestSquare(bishops)) == IsDark(corner)) return false;
  const int king = FindKing(weak);
  return king >= 0 && Distance(king, corner) <= CORNER_REACH;
}

// A lone queen against a lone rook or bishop pawn on its seventh rank that
// its king stands beside, with the queen's king too far to come and mate.
static bool IsQueenHeldBySeventhRankPawn(int strong) {
  const int weak = strong ^ 1;
  const uint64_t pawn = piece_set[weak][PAWN];
  if (color_set[strong] != (piece_set[strong][KING] | piece_set[strong][QUEEN])) return false;
  const uint64_t queen = piece_set[strong][QUEEN];
  if (queen == 0 || WithoutLowest(queen) != 0) return false;
  if (pawn == 0 || WithoutLowest(pawn) != 0 || color_set[weak] != (piece_set[weak][KING] | pawn)) return false;
  const int s = LowestSquare(pawn);
  if (RelativeRank(weak, s) != SEVENTH_RANK || (pawn & ROOK_AND_BISHOP_FILES) == 0) return false;
  const int weak_king = FindKing(weak);
  const int strong_king = FindKing(strong);
  if (weak_king < 0 || strong_king < 0 || Distance(weak_king, s) > 1) return false;
  return Distance(strong_king, PromotionSquare(weak, s)) >= QUEEN_KING_TOO_FAR;
}

// How much of the whole score counts in the endings known to be drawn,
// judged for the side it favours; SCALE_NORMAL elsewhere.
static int WholeScaleFor(int strong) {
  if (IsRookPawnCornerDraw(strong)) return SCALE_DEAD_DRAW;
  if (IsQueenHeldBySeventhRankPawn(strong)) return SCALE_QUEEN_HELD;
  return SCALE_NORMAL;
}

// The score from the side to move's point of view, kept off the mate
// scores. A score a rule made, or one the clamp cut, is no linear form of
// the weights: the trace says so.
template <bool TRACE>
static int Finish(int white, bool by_rule) {
  const int clamped = ClampStaticScore(white);
  if (TRACE && (by_rule || clamped != white)) {
    trace->fixed = true;
    trace->extra = clamped;
  }
  return side == WHITE ? clamped : -clamped;
}

template <bool TRACE>
static int Evaluation() {
  if (TRACE) {
    std::memset(trace, 0, sizeof *trace);
    trace->scale = SCALE_NORMAL;
  }
  if (IsDrawnByMaterial()) {
    if (TRACE) trace->fixed = true;
    return 0;
  }
  // Against a lone king only the way to mate counts: the pieces' squares
  // and mobility would blur it.
  for (int strong = WHITE; strong <= BLACK; ++strong) {
    const int mop_up = MopUp(strong);
    if (mop_up == 0) continue;
    return Finish<TRACE>((strong == WHITE ? 1 : -1) * (NonPawnValue(strong) + mop_up), true);
  }
  // Every field is set here: clearing the whole record costs more.
  Maps m;
  m.occupied = Occupied();
  m.phase = 0;
  for (int c = WHITE; c <= BLACK; ++c) {
    const int k = FindKing(c);
    m.king_square[c] = k;
    m.pawn_attacks[c] = PawnAttacksOf(c, piece_set[c][PAWN]);
    m.king_zone[c] = k >= 0 ? ray_sets.king[k] | SquareBit(k) : 0;
    m.all_attacks[c] = (k >= 0 ? ray_sets.king[k] : 0) | m.pawn_attacks[c];
    for (int piece = KNIGHT; piece <= QUEEN; ++piece) m.piece_attacks[c][piece] = 0;
    m.zone_attackers[c] = 0;
  }
  for (int c = WHITE; c <= BLACK; ++c) {
    m.zone_attacks[c][PAWN] = Popcount(m.pawn_attacks[c] & m.king_zone[c ^ 1]);
    for (int piece = KNIGHT; piece <= QUEEN; ++piece) m.zone_attacks[c][piece] = 0;
  }
  Sum sum[2] = {};
  Pieces<TRACE>(WHITE, &m, sum);
  Pieces<TRACE>(BLACK, &m, sum);
  Pawns<TRACE>(m, sum);
  for (int c = WHITE; c <= BLACK; ++c) {
    King<TRACE>(c, m, sum);
    Threats<TRACE>(c, m, sum);
  }
  Add<TRACE>(sum, tapered_weights.tempo, 1, side);

  const int phase = m.phase < PHASE_MAX ? m.phase : PHASE_MAX;
  const int mg = MiddlegameOf(sum[WHITE]) - MiddlegameOf(sum[BLACK]);
  const int eg = EndgameOf(sum[WHITE]) - EndgameOf(sum[BLACK]);
  const int strong = eg >= 0 ? WHITE : BLACK;
  const int scale = ScaleFor(strong);
  if (TRACE) {
    trace->phase = phase;
    trace->scale = scale;
  }
  const int white = (mg * phase + eg * scale / SCALE_NORMAL * (PHASE_MAX - phase)) / PHASE_MAX;
  const int whole = WholeScaleFor(strong);
  if (whole != SCALE_NORMAL) return Finish<TRACE>(white * whole / SCALE_NORMAL, true);
  return Finish<TRACE>(white, false);
}

// The search evaluates many positions again (transpositions, the parent's
// static score met again after a reduction is re-searched): a table keeps
// each score under its position key, the key's upper 48 bits and the score
// in one word, so that a torn or foreign entry cannot pass for a hit.
static constexpr int EVAL_CACHE_BITS = 15;
static constexpr uint64_t SCORE_BITS = 0xFFFF;
static constexpr int CACHED_SCORE_LIMIT = 32767;
static constinit thread_local uint64_t eval_cache[1 << EVAL_CACHE_BITS] = {};

int EvaluateTapered() {
  const uint64_t key = board_key;
  uint64_t& entry = eval_cache[key & ((uint64_t{1} << EVAL_CACHE_BITS) - 1)];
  // The key's lowest bits chose the entry; a hit needs the upper 48 too. An
  // entry never written (0) passes only for a key whose upper 48 bits are
  // all zero, one key in 2^48.
  if (((entry ^ key) & ~SCORE_BITS) == 0) return static_cast<int16_t>(entry & SCORE_BITS);
  const int score = Evaluation<false>();
  if (score >= -CACHED_SCORE_LIMIT && score <= CACHED_SCORE_LIMIT)
    entry = (key & ~SCORE_BITS) | (static_cast<uint64_t>(static_cast<uint16_t>(score)) & SCORE_BITS);
  return score;
}

int TraceTapered(TaperedTrace* out) {
  trace = out;
  int score = Evaluation<true>();
  trace = nullptr;
  return score;
}
