// The data generators' game helpers and the table's large block: a draw
// by repetition counts the third time and no sooner, reset by a capture or
// pawn move; a random move is always legal and none is found when there is
// none; a start from the book and random moves is a legal game in progress.
// The large block is aligned as the table's buckets need and is whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "board/attack.h"
#include "board/board.h"
#include "board/keys.h"
#include "board/makemove.h"
#include "engine_setup.h"
#include "platform/memory.h"
#include "position_helpers.h"
#include "tune/selfgame.h"

TEST(SelfGame, ThreefoldCountsTheThirdTimeOnly) {
  InitEngineForTests();
  LoadFenText("4k3/8/8/8/8/8/4P3/4K1N1 w - - 0 1");
  const char* shuffle[] = {"g1f3", "e8d8", "f3g1", "d8e8"};
  for (int round = 0; round < 2; ++round) {
    for (const char* move : shuffle) {
      EXPECT_FALSE(ThreefoldRepetition()) << "round " << round << " before " << move;
      Play(move);
    }
  }
  EXPECT_TRUE(ThreefoldRepetition());
  // A pawn move forgets what stood before it.
  Play("e2e3");
  for (const char* move : {"e8d8", "g1f3", "d8e8", "f3g1", "e8d8", "g1f3", "d8e8"}) {
    EXPECT_FALSE(ThreefoldRepetition()) << move;
    Play(move);
  }
  Play("f3g1");
  EXPECT_TRUE(ThreefoldRepetition());
}

TEST(SelfGame, RandomMovesAndStartsAreLegal) {
  InitEngineForTests();
  SeedRandom(7);
  for (int game = 0; game < 40; ++game) {
    ASSERT_TRUE(PlayRandomStart(12, 4, 5)) << game;
    EXPECT_GE(hply, 4);
    EXPECT_FALSE(InCheck(xside)) << "the side that moved left its king attacked";
    for (int i = 0; i < 30; ++i) {
      Move m = RandomLegalMove();
      if (m.id == 0) break;
      ASSERT_EQ(IsLegalMove(m), 1);
      ASSERT_EQ(MakeMove(m), 1);
      ply = 0;
    }
  }
  LoadFenText("k7/1Q6/1K6/8/8/8/8/8 b - - 0 1");  // black is mated
  EXPECT_EQ(RandomLegalMove().id, 0u);
}

TEST(LargeBlock, AlignedAndWhole) {
  for (size_t bytes : {size_t{24}, size_t{1000}, size_t{3} << 20, (size_t{5} << 20) + 24}) {
    auto* block = static_cast<uint8_t*>(AllocateLargeBlock(bytes));
    ASSERT_NE(block, nullptr) << bytes;
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    EXPECT_EQ(address % 64, 0u) << bytes;
    if (bytes >= (size_t{2} << 20)) {
      EXPECT_EQ(address % (size_t{2} << 20), 0u) << bytes;
    }
    std::memset(block, 0xA5, bytes);  // the sanitizer build checks every byte is there
    EXPECT_EQ(block[bytes - 1], 0xA5);
    FreeLargeBlock(block);
  }
}
