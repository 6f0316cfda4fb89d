#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/board.h"
#include "board/makemove.h"
#include "engine_setup.h"
#include "frontend/timecontrol.h"
#include "frontend/ucioptions.h"
#include "search/driver.h"
#include "search/search.h"
#include "search/timeplan.h"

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

// The time-control lines of a session, fed to their readers in order; "new"
// stands for what the protocol's "new" does to the limits.
static void Feed(const std::vector<const char*>& lines) {
  for (const char* line : lines) {
    std::string word = std::string(line).substr(0, std::string(line).find(' '));
    if (word == "st") ReadFixedTime(line);
    else if (word == "sd") ReadFixedDepth(line);
    else if (word == "level") ReadLevel(line);
    else if (word == "time") ReadClockTime(line);
    else if (word == "new") ClearDepthCap();
    else ADD_FAILURE() << "no reader for " << line;
  }
}

TEST(TimeControl, ExamplesOfTheProtocolCommands) {
  ResetTimeControl();
  ReadLevel("level 40 5 2\n");
  ReadClockTime("time 6000\n");
  EXPECT_EQ(time_limit_ms, 5000);  // 300 cs * 10 + 2 s
  EXPECT_EQ(max_depth, 32);

  ResetTimeControl();
  ReadClockTime("time 30000\n");
  EXPECT_EQ(time_limit_ms, 15000);

  ResetTimeControl();
  // The interface counts st 10 as ten seconds on its clock: the search
  // stops a tenth of a second short, so that the move arrives in time.
  ReadFixedTime("st 10\n");
  EXPECT_EQ(time_limit_ms, 9900);
  EXPECT_EQ(max_depth, 10000);

  ResetTimeControl();
  ReadFixedDepth("sd 4\n");
  EXPECT_EQ(max_depth, 4);
  EXPECT_EQ(time_limit_ms, 1000000);
}

// xboard sends "time" before every move: it must neither lift an "sd" nor
// replace an "st". "sd" caps the depth under any time control; "level"
// brings the clock back after "st"; "new" lifts the cap.
TEST(TimeControl, StAndSdHoldWhenTheClockComes) {
  struct Case {
    std::vector<const char*> lines;
    int depth, time_ms;
  } cases[] = {
      {{"sd 4", "level 40 5 0", "time 30000"}, 4, 15000},
      {{"level 40 5 0", "sd 4", "time 30000", "time 20000"}, 4, 10000},
      {{"st 10", "time 30000"}, 10000, 9900},
      {{"st 10", "sd 4", "time 500"}, 4, 9900},
      {{"sd 4", "st 10"}, 4, 9900},
      {{"st 10", "level 40 5 0", "time 30000"}, 32, 15000},
      {{"sd 4", "level 40 5 0", "time 30000", "new", "time 30000"}, 32, 15000},
      {{"st 10", "sd 4", "new"}, 10000, 9900},
  };
  for (const Case& c : cases) {
    ResetTimeControl();
    Feed(c.lines);
    EXPECT_EQ(max_depth, c.depth) << c.lines.size() << " lines from " << c.lines[0];
    EXPECT_EQ(time_limit_ms, c.time_ms) << c.lines.size() << " lines from " << c.lines[0];
  }
  search_mode = SEARCH_TOURNAMENT;
  ResetTimeControl();
  Feed({"level 40 5 0", "sd 4", "time 30000"});
  EXPECT_EQ(max_depth, 4);
  EXPECT_GT(time_target_ms, 0);
  Feed({"st 2", "time 30000"});
  EXPECT_EQ(max_depth, 4);
  EXPECT_EQ(time_limit_ms, 1900);
  EXPECT_EQ(time_target_ms, 0);
  search_mode = SEARCH_CLASSIC;
}

// The moves to the next control count the engine's own moves in this game,
// whenever "time" came: a game set up with black to move starts one ply in,
// as the interface counts, and moves 41 to 80 are a session of their own.
TEST(TimeControl, MovesToGoCountTheGamesMovesAndWrapAtEachControl) {
  struct Case {
    int mps, first_mover, plies, made, to_go;
  } cases[] = {
      {40, WHITE, 0, 0, 40},   {40, WHITE, 1, 0, 40}, {40, WHITE, 78, 39, 1},  {40, WHITE, 80, 40, 40},
      {40, WHITE, 79, 39, 1},  {40, WHITE, 81, 40, 40},   {40, WHITE, 158, 79, 1}, {40, WHITE, 160, 80, 40},
      {40, BLACK, 0, 0, 40},   {40, BLACK, 1, 1, 39},     {40, BLACK, 79, 40, 40}, {40, BLACK, 78, 39, 1},
      {20, WHITE, 44, 22, 18}, {0, WHITE, 80, 40, 0},
  };
  for (int start : {0, 13}) {
    for (const Case& c : cases) {
      game_start_hply = start;
      hply = start + c.plies;
      side = (c.first_mover + c.plies) % 2 == 0 ? WHITE : BLACK;
      xside = side ^ 1;
      EXPECT_EQ(MovesMadeInGame(), c.made) << c.plies << " plies from " << c.first_mover;
      EXPECT_EQ(SessionMovesToGo(c.mps, c.made), c.to_go) << c.mps << " per session, " << c.made << " made";
    }
  }
  // The tournament search plans the engine's move from the moves to go.
  search_mode = SEARCH_TOURNAMENT;
  ResetTimeControl();
  Feed({"level 40 5 0", "time 30000"});
  for (int plies : {79, 80, 78}) {
    game_start_hply = 0;
    hply = plies;
    side = plies % 2 == 0 ? WHITE : BLACK;
    xside = side ^ 1;
    ApplyTimeControl();
    MoveTime plan = PlanMoveTime(300000, 0, SessionMovesToGo(40, MovesMadeInGame()));
    EXPECT_EQ(time_target_ms, plan.target_ms) << plies;
    EXPECT_EQ(time_limit_ms, plan.hard_ms) << plies;
  }
  game_start_hply = 0;
  hply = 80;
  side = WHITE;
  xside = BLACK;
  ApplyTimeControl();
  EXPECT_LT(time_limit_ms, PlanMoveTime(300000, 0, 1).hard_ms);
  search_mode = SEARCH_CLASSIC;
  InitEngineForTests();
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
  ResetTimeControl();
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

// UCI's Move Overhead keeps its milliseconds on the clock on every move, in
// both searches, on top of what each search keeps anyway; the default is
// xboard's own overhead, so that a GUI that never sets it sees the same
// limits. Out-of-range values are held to 0..MOVE_OVERHEAD_MAX_MS, and text
// that is no number changes nothing.
TEST(MoveOverhead, KeepsItsTimeOnTheClockInBothSearches) {
  const int saved_mode = search_mode;
  const int default_overhead = uci_move_overhead_ms;
  EXPECT_EQ(default_overhead, MOVE_OVERHEAD_MS);
  struct Case {
    int remaining_ms;
    int increment_ms;
  };
  const Case clocks[] = {{1000, 0}, {3000, 100}, {10000, 100}, {60000, 0}, {300000, 2000}};
  for (int mode : {SEARCH_CLASSIC, SEARCH_TOURNAMENT}) {
    search_mode = mode;
    for (const Case& c : clocks) {
      int previous = INT_MAX;
      for (int overhead : {0, 30, 200, 900, 2500}) {
        uci_move_overhead_ms = overhead;
        SetClockLimits(c.remaining_ms, c.increment_ms, 0);
        if (c.remaining_ms > overhead + 100) {
          EXPECT_LE(time_limit_ms, c.remaining_ms - overhead) << c.remaining_ms << " overhead " << overhead;
        }
        EXPECT_LE(time_limit_ms, previous) << "more overhead gave more time";
        EXPECT_GE(time_limit_ms, 0);
        previous = time_limit_ms;
      }
    }
    // A clock the overhead takes most of leaves the search much less.
    uci_move_overhead_ms = 0;
    SetClockLimits(3000, 0, 0);
    const int without = time_limit_ms;
    uci_move_overhead_ms = 2950;
    SetClockLimits(3000, 0, 0);
    EXPECT_LT(time_limit_ms * 2, without) << "search mode " << mode;
  }
  uci_move_overhead_ms = default_overhead;
  SetUciOption("name Move Overhead value 250");
  EXPECT_EQ(uci_move_overhead_ms, 250);
  SetUciOption("name Move Overhead value -5");
  EXPECT_EQ(uci_move_overhead_ms, 0);
  SetUciOption("name Move Overhead value 999999");
  EXPECT_EQ(uci_move_overhead_ms, MOVE_OVERHEAD_MAX_MS);
  testing::internal::CaptureStdout();
  SetUciOption("name Move Overhead value soon");
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Move Overhead needs a number"), std::string::npos);
  EXPECT_EQ(uci_move_overhead_ms, MOVE_OVERHEAD_MAX_MS);
  uci_move_overhead_ms = default_overhead;
  search_mode = saved_mode;
}
