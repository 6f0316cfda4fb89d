/*
 * Fills two sets of start-up tables and computes the position key from scratch. InitZobrist seeds
 * the generator and draws the keys through Rand64, and ComputeKey later XORs together those that
 * match the piece sets, en-passant square, castling rights and turn. InitMoveTables is independent
 * of the keys and lists the squares each piece can step to. Both must run before their tables are
 * read.
 */
#include "board/keys.h"

#include "board/board.h"
#include "board/pieceset.h"

ZobristKeys zobrist;
int8_t move_rays[PIECE_TYPES][SQUARE_COUNT][RAY_DIRECTIONS][RAY_STEPS];
// Must agree with the direction counts passed in InitMoveTables. The zeros make a ray walk over an
// empty square or a pawn do nothing.
const uint8_t ray_count[PIECE_TYPES] = {0, 0, 8, 4, 4, 8, 8};

static uint32_t random_state;

// The generator's constants are part of the book format: other constants
// give other keys and existing books stop matching.
static constexpr uint32_t LCG_MULTIPLIER = 214013;
static constexpr uint32_t LCG_INCREMENT = 2531011;

void SeedRandom(uint32_t seed) { random_state = seed; }

int NextRandom() {
  // Unsigned arithmetic wraps modulo 2^32, which the sequence relies on.
  random_state = random_state * LCG_MULTIPLIER + LCG_INCREMENT;
  return static_cast<int>((random_state >> 16) & 0x7FFF);
}

uint64_t Rand64() {
  uint64_t r1 = static_cast<uint64_t>(NextRandom());
  uint64_t r2 = static_cast<uint64_t>(NextRandom());
  uint64_t r3 = static_cast<uint64_t>(NextRandom());
  uint64_t r4 = static_cast<uint64_t>(NextRandom());
  uint64_t r5 = static_cast<uint64_t>(NextRandom());
  // Each draw has 15 bits, so four fill bits 0 to 59 and the fifth keeps only its low four.
  // Separate statements above fix the order of the draws.
  return r1 ^ (r2 << 15) ^ (r3 << 30) ^ (r4 << 45) ^ (r5 << 60);
}

void InitZobrist() {
  SeedRandom(ZOBRIST_SEED);
  // The order of these loops decides which draw becomes which key, so reordering them changes
  // every key.
  for (int piece = PAWN; piece <= KING; ++piece)
    for (int color = WHITE; color <= BLACK; ++color)
      for (int s = 0; s < SQUARE_COUNT; ++s) zobrist.piece[piece][color][s] = Rand64();
  for (int e = 0; e <= NO_EP; ++e) zobrist.ep[e] = Rand64();
  for (int c = 0; c < 16; ++c) zobrist.castle[c] = Rand64();
  zobrist.side = Rand64();
}

// The keys of the pieces standing on `set`.
static inline uint64_t SetKey(uint64_t set, const uint64_t* keys) {
  uint64_t key = 0;
  for (; set; set = WithoutLowest(set)) key ^= keys[LowestSquare(set)];
  return key;
}

// Runs after every made move, so it walks the pieces rather than the 64
// squares. A square coloured without a piece would add the zero EMPTY row.
uint64_t ComputeKey() {
  uint64_t key = 0;
#pragma GCC unroll 2
  for (int color = WHITE; color <= BLACK; ++color)
#pragma GCC unroll 6
    for (int piece = PAWN; piece <= KING; ++piece)
      key ^= SetKey(piece_set[color][piece], zobrist.piece[piece][color]);
  // XORed in even for NO_EP, matching the incremental update in MoveKeyChange.
  key ^= zobrist.ep[ep];
  key ^= zobrist.castle[castle];
  if (side == BLACK) key ^= zobrist.side;
  return key;
}

struct Direction {
  int file_step;
  int rank_step;
};

static const Direction rook_dirs[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
static const Direction bishop_dirs[4] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
// Rook directions first, then bishop directions, in the same order as their own tables: capture
// generation maps rays to lines by index.
static const Direction queen_dirs[8] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1},
                                        {1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
static const Direction knight_dirs[8] = {{2, 1}, {2, -1}, {-2, 1}, {-2, -1},
                                         {1, 2}, {-1, 2}, {-1, -2}, {1, -2}};

static void FillRays(int piece, const Direction* dirs, int dir_count, int max_steps) {
  for (int s = 0; s < SQUARE_COUNT; ++s) {
    for (int r = 0; r < RAY_DIRECTIONS; ++r)
      for (int k = 0; k < RAY_STEPS; ++k) move_rays[piece][s][r][k] = RAY_END;
    for (int r = 0; r < dir_count; ++r) {
      for (int k = 1; k <= max_steps; ++k) {
        int f = FileOf(s) + k * dirs[r].file_step;
        int rk = RankOf(s) + k * dirs[r].rank_step;
        // Later steps would be off the board too, so the rest stays RAY_END. A bishop on square 2
        // going {-1, 1} gets 9 and 16, then stops at file -1. A ray of seven squares has no end
        // mark, so readers must also stop at RAY_STEPS.
        if (f < 0 || f > 7 || rk < 0 || rk > 7) break;
        move_rays[piece][s][r][k - 1] = static_cast<int8_t>(f + 8 * rk);
      }
    }
  }
}

void InitMoveTables() {
  for (int p = 0; p < PIECE_TYPES; ++p)
    for (int s = 0; s < SQUARE_COUNT; ++s)
      for (int r = 0; r < RAY_DIRECTIONS; ++r)
        for (int k = 0; k < RAY_STEPS; ++k) move_rays[p][s][r][k] = RAY_END;
  FillRays(KNIGHT, knight_dirs, 8, 1);
  FillRays(BISHOP, bishop_dirs, 4, RAY_STEPS);
  FillRays(ROOK, rook_dirs, 4, RAY_STEPS);
  FillRays(QUEEN, queen_dirs, 8, RAY_STEPS);
  FillRays(KING, queen_dirs, 8, 1);
}
