#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/board.h"
#include "engine_setup.h"
#include "frontend/timecontrol.h"
#include "search/driver.h"
#include "search/search.h"

namespace {

constexpr int KNOWN_DEPTH = 7;
constexpr int KNOWN_TIME_MS = 1234;

void SetKnownLimits() {
  max_depth = KNOWN_DEPTH;
  time_limit_ms = KNOWN_TIME_MS;
}

// The increment that "level" stored, seen through the budget of a clock so
// large that the half-clock cap cannot bind: 10^8 cs gives 5 * 10^7 ms + inc.
int StoredIncrementMs() {
  ReadClockTime("time 100000000");
  return time_limit_ms - 50000000;
}

}  // namespace

TEST(TimeControl, ExamplesOfTheProtocolCommands) {
  ResetTimeControl();
  ReadLevel("level 40 5 2\n");
  ReadClockTime("time 6000\n");
  EXPECT_EQ(time_limit_ms, 5000);  // 300 cs * 10 + 2 s
  EXPECT_EQ(max_depth, 32);

  ResetTimeControl();
  ReadClockTime("time 30000\n");
  EXPECT_EQ(time_limit_ms, 15000);

  ReadFixedTime("st 10\n");
  EXPECT_EQ(time_limit_ms, 10000);
  EXPECT_EQ(max_depth, 10000);

  ReadFixedDepth("sd 4\n");
  EXPECT_EQ(max_depth, 4);
  EXPECT_EQ(time_limit_ms, 1000000);
}

TEST(TimeControl, LevelReadsTheIncrementInEveryFormXboardSends) {
  struct Case {
    const char* line;
    int increment_ms;
  };
  const std::vector<Case> cases = {
      {"level 40 5 2\n", 2000},       {"level 0 0:10 0.1\n", 100}, {"level 40 1 0\n", 0},
      {"level 0 2:30 5\n", 5000},     {"level 0 1 1\n", 1000},     {"  level 40 5 3\r\n", 3000},
      {"level 0 1 1e30\n", 3600000},  // held at an hour rather than overflowing
  };
  for (const Case& c : cases) {
    ResetTimeControl();
    ReadLevel(c.line);
    EXPECT_EQ(StoredIncrementMs(), c.increment_ms) << c.line;
  }
}

TEST(TimeControl, NonsenseKeepsThePreviousLimits) {
  const std::vector<const char*> st_lines = {"st", "st\n", "st abc\n", "st -5\n", "st 0\n",
                                             "st 99999999999999999999\n", "st  \n"};
  const std::vector<const char*> sd_lines = {"sd\n", "sd x\n", "sd -3\n", "sd 0\n",
                                             "sd 99999999999999999999\n"};
  const std::vector<const char*> time_lines = {"time\n", "time abc\n", "time -100\n",
                                               "time -99999999999999999999\n",
                                               "time 99999999999999999999\n"};
  for (const char* line : st_lines) {
    SetKnownLimits();
    ReadFixedTime(line);
    EXPECT_EQ(max_depth, KNOWN_DEPTH) << line;
    EXPECT_EQ(time_limit_ms, KNOWN_TIME_MS) << line;
  }
  for (const char* line : sd_lines) {
    SetKnownLimits();
    ReadFixedDepth(line);
    EXPECT_EQ(max_depth, KNOWN_DEPTH) << line;
    EXPECT_EQ(time_limit_ms, KNOWN_TIME_MS) << line;
  }
  for (const char* line : time_lines) {
    SetKnownLimits();
    ReadClockTime(line);
    EXPECT_EQ(max_depth, KNOWN_DEPTH) << line;
    EXPECT_EQ(time_limit_ms, KNOWN_TIME_MS) << line;
  }

  const std::vector<const char*> level_lines = {"level\n", "level 40 5\n", "level 40 5 -1\n",
                                                "level 40 5 abc\n", "level 40 5 nan\n",
                                                "level 40 5 -inf\n"};
  for (const char* line : level_lines) {
    ResetTimeControl();
    ReadLevel("level 40 5 2\n");
    ReadLevel(line);
    EXPECT_EQ(StoredIncrementMs(), 2000) << line;
  }
}

TEST(TimeControl, HugeNumbersGiveBoundedPositiveLimits) {
  ReadFixedTime("st 2000000000\n");
  EXPECT_GT(time_limit_ms, 0);
  EXPECT_EQ(max_depth, 10000);

  ResetTimeControl();
  ReadLevel("level 0 9999 3600\n");
  ReadClockTime("time 2147483647\n");
  EXPECT_GT(time_limit_ms, 0);
  EXPECT_LE(static_cast<long long>(time_limit_ms), 2147483647LL * 10 / 2);
}

TEST(TimeControl, BudgetIsTheClockSliceUntilThatPassesHalfTheClock) {
  // Plenty of clock: one twentieth plus the whole increment.
  EXPECT_EQ(XboardTimeBudget(1000, 100), 600);
  EXPECT_EQ(XboardTimeBudget(6000, 2000), 5000);
  // 150 ms left with a 100 ms increment: 100 + 70 would leave 80 ms only
  // for the moment the search needs to notice the clock.
  EXPECT_EQ(XboardTimeBudget(15, 100), 75);
  EXPECT_EQ(XboardTimeBudget(0, 100), 0);
  EXPECT_EQ(XboardTimeBudget(19, 0), 0);  // under 20 cs the slice is empty
  for (int remaining_cs = 0; remaining_cs <= 20000; remaining_cs += 7) {
    for (int increment_ms : {0, 100, 1000, 2000, 5000}) {
      long long slice = increment_ms + (remaining_cs / 20) * 10LL;
      long long half = remaining_cs * 10LL / 2;
      int budget = XboardTimeBudget(remaining_cs, increment_ms);
      EXPECT_EQ(budget, slice <= half ? slice : half) << remaining_cs << " cs + " << increment_ms;
    }
  }
}

// A clock that xboard keeps: each move costs the budget plus the engine's
// overhead (reading the move, noticing the clock, sending the answer), then
// the increment and, at each time control, the base time come back.
static int LowestClockMs(int base_ms, int moves_per_control, int increment_ms, int overhead_ms,
                         int moves) {
  int clock = base_ms;
  int lowest = clock;
  for (int move = 1; move <= moves; ++move) {
    clock -= XboardTimeBudget(clock / 10, increment_ms) + overhead_ms;
    if (clock < lowest) lowest = clock;
    clock += increment_ms;
    if (moves_per_control > 0 && move % moves_per_control == 0) clock += base_ms;
  }
  return lowest;
}

TEST(TimeControl, FastControlsNeverRunTheClockOut) {
  constexpr int OVERHEAD_MS = 30;
  constexpr int MOVES = 300;
  EXPECT_GT(LowestClockMs(60000, 40, 0, OVERHEAD_MS, MOVES), 0);    // 40 moves in 1 minute
  EXPECT_GT(LowestClockMs(60000, 0, 1000, OVERHEAD_MS, MOVES), 0);  // 1 minute + 1 s
  EXPECT_GT(LowestClockMs(10000, 0, 100, OVERHEAD_MS, MOVES), 0);   // 10 s + 0.1 s
  EXPECT_GT(LowestClockMs(1000, 0, 100, OVERHEAD_MS, MOVES), 0);    // 1 s + 0.1 s
}

// The UCI clock in milliseconds: the same slice and half-clock cap, the
// moves to the next control sharing the clock when they are fewer than 20,
// and never less than the 50 ms reserve left on the clock.
TEST(ClockBudget, SliceOfTheClockWithinHalfOfItAndAboveTheReserve) {
  struct Case {
    int remaining_ms, increment_ms, moves_to_go, budget;
  } cases[] = {
      {60000, 0, 0, 3000},      // a twentieth
      {60000, 1000, 0, 4000},   // plus the increment
      {60000, 0, 40, 3000},     // more moves to go than slices: a twentieth
      {60000, 0, 5, 12000},     // five moves left share the clock
      {60000, 0, 1, 30000},     // the last move before the control: half
      {1000, 2000, 0, 500},     // the increment would pass half the clock
      {80, 1000, 0, 30},        // half would pass the reserve
      {40, 1000, 0, 0},         // below the reserve: nothing to spend
      {-500, 100, 0, 0},        // a clock already run out
      {2147483647, 2147483647, 0, 110974182},  // no overflow: the increment is capped at an hour
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClockBudget(c.remaining_ms, c.increment_ms, c.moves_to_go), c.budget)
        << c.remaining_ms << " ms + " << c.increment_ms << ", " << c.moves_to_go << " to go";
  SetClockLimits(60000, 1000, 0);
  EXPECT_EQ(time_limit_ms, 4000);
  EXPECT_EQ(max_depth, 32);
}

TEST(ClockBudget, FastControlsNeverRunTheClockOut) {
  constexpr int OVERHEAD_MS = 30;
  struct Control {
    int base_ms, moves_per_control, increment_ms;
  } controls[] = {{10000, 0, 100}, {1000, 0, 100}, {60000, 0, 1000}, {60000, 40, 0}, {15000, 40, 0}};
  for (const Control& c : controls) {
    int clock = c.base_ms;
    for (int move = 1; move <= 300; ++move) {
      int moves_to_go = c.moves_per_control > 0 ? c.moves_per_control - (move - 1) % c.moves_per_control : 0;
      clock -= ClockBudget(clock, c.increment_ms, moves_to_go) + OVERHEAD_MS;
      ASSERT_GT(clock, 0) << "move " << move << " of " << c.base_ms << " ms / " << c.moves_per_control << " + "
                          << c.increment_ms;
      clock += c.increment_ms;
      if (c.moves_per_control > 0 && move % c.moves_per_control == 0) clock += c.base_ms;
    }
  }
}

// Eight queens against eight: the first root move's capture search alone
// runs past the first clock poll.
static const char* const QUEEN_MELEE = "k7/8/1qqqqqq1/1QQQQQQ1/8/8/8/K7 w - - 0 1\n";

TEST(SearchTimeOut, BeforeAnyRootMoveFinishesStillGivesALegalMove) {
  InitEngineForTests();
  LoadFenText(QUEEN_MELEE);
  uint64_t key = board_key;
  int moves_made = hply;
  max_depth = 1;
  time_limit_ms = 0;
  SearchBestMove(OUTPUT_XBOARD);
  EXPECT_EQ(search_aborted, 1);
  ASSERT_NE(pv[0][0].id, 0u);
  EXPECT_EQ(IsLegalMove(pv[0][0]), 1);
  EXPECT_EQ(board_key, key);
  EXPECT_EQ(hply, moves_made);
  EXPECT_EQ(ply, 0);
}

TEST(SearchTimeOut, SearchStopsSoonAfterItsBudget) {
  InitEngineForTests();
  LoadFenText("r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8\n");
  constexpr int BUDGET_MS = 100;
  // Generous: the machine may be shared, but a search that ignores its
  // clock goes on for many seconds at depth 32.
  constexpr int SLACK_MS = 400;
  max_depth = 32;
  time_limit_ms = BUDGET_MS;
  auto start = std::chrono::steady_clock::now();
  SearchBestMove(OUTPUT_XBOARD);
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - start)
                     .count();
  EXPECT_EQ(search_aborted, 1);
  EXPECT_LT(elapsed, BUDGET_MS + SLACK_MS);
  EXPECT_NE(pv[0][0].id, 0u);
}
