/*
 * Pins the board key of a new game to one constant.
 */
#include <gtest/gtest.h>

#include "board/board.h"
#include "board/keys.h"

TEST(Keys, InitialPositionKey) {
  InitMoveTables();
  InitZobrist();
  NewGame(0);
  EXPECT_EQ(board_key, 0x5B28478314A5305EULL);
}
