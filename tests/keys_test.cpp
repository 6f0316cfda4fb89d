/*
 * Pins the position keys and the move ray tables, both built once by an Init call and then only
 * read by these tests. The key tests compare table entries and whole position keys with fixed
 * 64-bit values, then change one global of the position at a time and recompute the key to see
 * which table entries it is made of. The ray tests read the target squares for each piece, square
 * and direction, first for chosen squares and then as a sweep over the board.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "board/board.h"
#include "board/keys.h"
#include "board/setup.h"
#include "search/newgame.h"
#include "engine_setup.h"
#include "position_helpers.h"

// Book files store these keys: the generator, its seed and the fill order
// must reproduce them bit for bit.
TEST(Keys, TablesComeOutBitForBit) {
  // Samples come from each of the four tables, since one draw too many or too few while filling
  // would shift whatever is filled later.
  InitZobrist();
  EXPECT_EQ(zobrist.piece[PAWN][WHITE][0], 0x4ACDB930E56E1DA0ULL);
  EXPECT_EQ(zobrist.piece[PAWN][WHITE][1], 0xCE32054975AADB6DULL);
  EXPECT_EQ(zobrist.ep[NO_EP], 0x065046DF32BDD0E8ULL);
  EXPECT_EQ(zobrist.castle[CASTLE_ALL], 0xEC99E9FED7D67BF3ULL);
  EXPECT_EQ(zobrist.side, 0xA7143C4D88DCCC9AULL);
}

TEST(Keys, InitialPositionKey) {
  InitEngineForTests();
  EXPECT_EQ(board_key, 0x5B28478314A5305EULL);
  EXPECT_EQ(ComputeKey(), board_key);
  // A second new game gives the same state and key.
  Snapshot first = TakeSnapshot();
  NewGame(1);
  EXPECT_TRUE(first == TakeSnapshot());
}

// Random numbers drawn during play must leave the key tables alone. The key is recomputed from the
// tables at the end because the stored board_key would not show a changed entry.
TEST(Keys, ReseedingDoesNotChangeTheKeys) {
  InitEngineForTests();
  SeedRandom(987654321);
  for (int i = 0; i < 1000; ++i) {
    int r = NextRandom();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 32767);
  }
  EXPECT_EQ(ComputeKey(), 0x5B28478314A5305EULL);
}

// XOR with the starting key cancels every term the two positions share, so only the changed state
// remains. Each global is put back before the next is changed, which keeps the differences apart.
TEST(Keys, SideEnPassantAndCastlingEachHaveTheirOwnKey) {
  InitEngineForTests();
  uint64_t white = ComputeKey();
  side = BLACK;
  EXPECT_EQ(ComputeKey() ^ white, zobrist.side);
  side = WHITE;
  ep = Sq("e3");
  // Having no en-passant square has a key of its own, so a change swaps two entries: the old one
  // goes out and the new one comes in.
  EXPECT_EQ(ComputeKey() ^ white, zobrist.ep[NO_EP] ^ zobrist.ep[Sq("e3")]);
  ep = NO_EP;
  castle = 0;
  EXPECT_EQ(ComputeKey() ^ white, zobrist.castle[CASTLE_ALL] ^ zobrist.castle[0]);
}

TEST(Keys, EmptyBoardHoldsOnlyTheStateKeys) {
  InitEngineForTests();
  ClearBoard();
  // No side key appears here: it is mixed in only with black to move.
  EXPECT_EQ(ComputeKey(), zobrist.ep[NO_EP] ^ zobrist.castle[CASTLE_ALL]);
  // A square coloured by a bad set-up letter but holding no piece adds
  // nothing: the EMPTY row of the piece table is zero.
  board[Sq("d4")].color = BLACK;
  EXPECT_EQ(ComputeKey(), zobrist.ep[NO_EP] ^ zobrist.castle[CASTLE_ALL]);
  for (int s = 0; s < SQUARE_COUNT; ++s) {
    EXPECT_EQ(zobrist.piece[EMPTY][WHITE][s], 0u);
    EXPECT_EQ(zobrist.piece[EMPTY][BLACK][s], 0u);
  }
}

TEST(Keys, PieceKeysAreAllDistinct) {
  InitZobrist();
  std::vector<uint64_t> keys;
  for (int p = PAWN; p <= KING; ++p)
    for (int c = WHITE; c <= BLACK; ++c)
      for (int s = 0; s < SQUARE_COUNT; ++s) keys.push_back(zobrist.piece[p][c][s]);
  for (uint64_t k : zobrist.ep) keys.push_back(k);
  for (uint64_t k : zobrist.castle) keys.push_back(k);
  keys.push_back(zobrist.side);
  // 6 pieces x 2 colours x 64 squares = 768, plus 65 en-passant entries (64 squares and NO_EP), 16
  // castling states and 1 side key. The EMPTY rows stay out, as their zeros would count as
  // duplicates.
  ASSERT_EQ(keys.size(), 850u);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
}

static std::vector<int> Ray(int piece, const char* square, int ray) {
  std::vector<int> steps;
  for (int k = 0; k < RAY_STEPS; ++k) steps.push_back(move_rays[piece][Sq(square)][ray][k]);
  return steps;
}

TEST(MoveRays, RookKnightAndKingRays) {
  InitMoveTables();
  const int E = RAY_END;
  EXPECT_EQ(Ray(ROOK, "a1", 0), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(Ray(ROOK, "a1", 1), (std::vector<int>{E, E, E, E, E, E, E}));
  EXPECT_EQ(Ray(ROOK, "a1", 2), (std::vector<int>{8, 16, 24, 32, 40, 48, 56}));
  EXPECT_EQ(Ray(ROOK, "a1", 3), (std::vector<int>{E, E, E, E, E, E, E}));
  // A knight has one target per ray: 10 is c2 and 17, below, is b3.
  EXPECT_EQ(Ray(KNIGHT, "a1", 0), (std::vector<int>{10, E, E, E, E, E, E}));
  EXPECT_EQ(Ray(KNIGHT, "a1", 4), (std::vector<int>{17, E, E, E, E, E, E}));
  for (int r : {1, 2, 3, 5, 6, 7}) EXPECT_EQ(move_rays[KNIGHT][0][r][0], RAY_END) << "ray " << r;
  // From e4 (28) the steps are +1, -1, +8, -8, +9, +7, -9, -7.
  const int king_targets[8] = {29, 27, 36, 20, 37, 35, 19, 21};
  for (int r = 0; r < 8; ++r) {
    EXPECT_EQ(move_rays[KING][Sq("e4")][r][0], king_targets[r]) << "ray " << r;
    EXPECT_EQ(move_rays[KING][Sq("e4")][r][1], RAY_END) << "ray " << r;
  }
  // Bishop rays, in table order, from c1: up-right, up-left, down-left, down-right.
  EXPECT_EQ(Ray(BISHOP, "c1", 0), (std::vector<int>{11, 20, 29, 38, 47, E, E}));
  EXPECT_EQ(Ray(BISHOP, "c1", 1), (std::vector<int>{9, 16, E, E, E, E, E}));
  EXPECT_EQ(Ray(BISHOP, "c1", 2), (std::vector<int>{E, E, E, E, E, E, E}));
  // The queen's rays are the rook's four followed by the bishop's four.
  for (int s = 0; s < SQUARE_COUNT; ++s)
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < RAY_STEPS; ++k) {
        ASSERT_EQ(move_rays[QUEEN][s][r][k], move_rays[ROOK][s][r][k]);
        ASSERT_EQ(move_rays[QUEEN][s][r + 4][k], move_rays[BISHOP][s][r][k]);
      }
}

// Every square's rays stay on the board, end for good once they leave it,
// and reach as many squares as the piece attacks from an empty board.
TEST(MoveRays, ReachFromEverySquare) {
  InitMoveTables();
  // Indexed by piece. A king reaches 8 squares from 36 inner squares, 5 from 24 edge squares and 3
  // from 4 corners: 288 + 120 + 12 = 420. The queen's 1456 is bishop plus rook, 560 + 896.
  const int expected_total[PIECE_TYPES] = {0, 0, 336, 560, 896, 1456, 420};
  for (int piece = KNIGHT; piece <= KING; ++piece) {
    int total = 0;
    for (int s = 0; s < SQUARE_COUNT; ++s)
      for (int r = 0; r < ray_count[piece]; ++r) {
        bool ended = false;
        for (int k = 0; k < RAY_STEPS; ++k) {
          int t = move_rays[piece][s][r][k];
          if (t == RAY_END) {
            ended = true;
            continue;
          }
          ASSERT_FALSE(ended) << "piece " << piece << " square " << s << " ray " << r;
          ASSERT_GE(t, 0);
          ASSERT_LT(t, SQUARE_COUNT);
          // Distances expose a ray that wraps round the board edge: h1 (7) plus 1 is a2 (8), in
          // range but 7 files away.
          int df = std::abs(FileOf(t) - FileOf(s));
          int dr = std::abs(RankOf(t) - RankOf(s));
          if (piece == KNIGHT) { ASSERT_TRUE((df == 1 && dr == 2) || (df == 2 && dr == 1)); }
          if (piece == KING) { ASSERT_LE(std::max(df, dr), 1); }
          ++total;
        }
      }
    EXPECT_EQ(total, expected_total[piece]) << "piece " << piece;
  }
  EXPECT_EQ(ray_count[EMPTY], 0);
  EXPECT_EQ(ray_count[PAWN], 0);
  EXPECT_EQ(ray_count[KNIGHT], 8);
  EXPECT_EQ(ray_count[BISHOP], 4);
  EXPECT_EQ(ray_count[ROOK], 4);
  EXPECT_EQ(ray_count[QUEEN], 8);
  EXPECT_EQ(ray_count[KING], 8);
}
