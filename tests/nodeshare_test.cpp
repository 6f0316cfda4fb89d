// The clock's use of the best move's share of the root's nodes: the scale
// it gives the aim, the counts it is read from, and the limit it never
// moves.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "board/board.h"
#include "board/notation.h"
#include "engine_setup.h"
#include "position_helpers.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "search/driver.h"
#include "search/nodeshare.h"
#include "search/poll.h"
#include "search/searchthread.h"

// The scale by the share: 0.4 + 2 x (1 - share), no lower than a half, and
// a share outside 0..1 read as its nearer end.
TEST(NodeShare, ScalesTheAimByTheBestMovesShare) {
  struct Case {
    double share;
    double scale;
  };
  const Case cases[] = {
      {0.0, 2.4}, {0.1, 2.2}, {0.3, 1.8}, {0.5, 1.4},  {0.7, 1.0},  {0.8, 0.8},
      {0.9, 0.6}, {0.95, 0.5}, {1.0, 0.5}, {-0.5, 2.4}, {1.5, 0.5},
  };
  for (const Case& c : cases) EXPECT_NEAR(NodeShareScale(c.share), c.scale, 1e-9) << c.share;
}

// However the share falls, the scale stays within its ends and never grows
// with the share: a clearer move never earns more time.
TEST(NodeShare, ScaleIsBoundedAndFallsWithTheShare) {
  double last = NodeShareScale(0.0);
  EXPECT_DOUBLE_EQ(last, NODE_SHARE_MAX_SCALE);
  for (int step = 1; step <= 1000; ++step) {
    double scale = NodeShareScale(step / 1000.0);
    EXPECT_LE(scale, last) << step;
    EXPECT_GE(scale, NODE_SHARE_MIN_SCALE) << step;
    EXPECT_LE(scale, NODE_SHARE_MAX_SCALE) << step;
    last = scale;
  }
  EXPECT_DOUBLE_EQ(NodeShareScale(1.0), NODE_SHARE_MIN_SCALE);
}

namespace {

// A fixed-depth tournament search of `fen` on one thread, through the
// driver, without a clock.
Move SearchToDepth(const char* fen, int depth) {
  ReadyTournamentSearchToDepth(fen, depth);
  Captured([] { SearchBestMove(OUTPUT_SILENT); });
  return pv[0][0];
}

const char START[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// Black's queen stands where the knight takes it, for a pawn that takes
// back: nothing else comes near.
const char QUEEN_EN_PRISE[] = "rnb1kbnr/pppp1ppp/8/4p3/3qP3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 3";

}  // namespace

// Every node below the root is counted under the root move it came from:
// the counts add up to the search's nodes less the root's own, one an
// iteration (the first iterations search the root once, without a window).
TEST(NodeShare, CountsEveryNodeUnderItsRootMove) {
  for (const char* fen : {START, QUEEN_EN_PRISE}) {
    for (int depth : {1, 2, 4}) {
      SearchToDepth(fen, depth);
      EXPECT_EQ(this_thread.root_nodes_counted, nodes_before_iteration - depth) << fen << " depth " << depth;
      long long summed = 0;
      for (long long n : this_thread.root_move_nodes) summed += n;
      EXPECT_EQ(summed, this_thread.root_nodes_counted) << fen << " depth " << depth;
    }
  }
}

// A move far better than the rest takes nearly all the nodes, and the aim
// shrinks; a quiet start with many good moves spreads them, and the aim
// grows past it. Below the first depth that counts, the aim stays.
TEST(NodeShare, AClearBestMoveTakesMostOfTheNodes) {
  Move best = SearchToDepth(QUEEN_EN_PRISE, 10);
  ASSERT_STREQ(MoveToText(best), "f3d4");
  double clear = RootMoveNodeShare(best);
  EXPECT_GT(clear, 0.9);
  EXPECT_LT(AimScaleByNodeShare(best, 10), 1.0);
  EXPECT_EQ(AimScaleByNodeShare(best, NODE_SHARE_FIRST_DEPTH - 1), 1.0);
  EXPECT_LT(RootMoveNodeShare(MatchMoveText("a2a3")), 0.05);

  best = SearchToDepth(START, 10);
  double open = RootMoveNodeShare(best);
  EXPECT_GT(open, 0.0);
  EXPECT_LT(open, clear - 0.2);

  ClearRootMoveNodes();
  EXPECT_EQ(AimScaleByNodeShare(best, 10), 1.0);
}

// However far the share stretches the aim, the limit stays where it is: a
// search whose aim, even at the smallest scale, lets it start iterations up
// to the limit ends at the limit.
TEST(NodeShare, NeverThinksPastTheLimit) {
  InitEngineForTests();
  LoadFenText(START);
  search_mode = SEARCH_TOURNAMENT;
  max_depth = MAX_PLY;
  const int limit_ms = 300;
  time_limit_ms = limit_ms;
  // No new iteration past half the aim, times the scale of a half or more.
  time_target_ms = static_cast<int>(limit_ms * 2 / NODE_SHARE_MIN_SCALE);
  uint32_t started = CurrentTimeMs();
  Captured([] { SearchBestMove(OUTPUT_SILENT); });
  uint32_t elapsed = CurrentTimeMs() - started;
  // The clock is read every 1024 nodes, and the search then unwinds.
  const uint32_t slack_ms = 50;
  EXPECT_LE(elapsed, limit_ms + slack_ms);
  EXPECT_GE(elapsed, limit_ms - slack_ms);
  EXPECT_NE(pv[0][0].id, 0u);
}
