// The clock plans of both searches as UCI hands them a clock: never more
// than the clock holds, and enough left over a long game at every control.
#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <string>

#include "engine_setup.h"
#include "frontend/timecontrol.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "search/driver.h"
#include "search/timeplan.h"
#include "transcript.h"

namespace {

struct Control {
  const char* name;
  int base_ms, increment_ms, moves_per_control;
};

const Control CONTROLS[] = {
    {"1 s + 2 s", 1000, 2000, 0},      {"0.2 s + 1 s", 200, 1000, 0},
    {"100 ms + 0", 100, 0, 0},         {"60 s / 40 moves", 60000, 0, 40},
    {"10 s + 0.1 s", 10000, 100, 0},
};

// What a move costs beyond its planned limit: the search notices the time
// at its next poll, about a millisecond later, and the reply has to travel.
constexpr int LAG_MS = 1;
constexpr int GAME_PLIES = 120;

// Plays the engine's half of a game of GAME_PLIES plies in which every move
// uses its whole limit; returns the lowest clock seen before an increment.
int LowestClockOverAGame(const Control& c) {
  int clock = c.base_ms;
  int lowest = clock;
  for (int move = 1; move <= GAME_PLIES / 2; ++move) {
    int moves_to_go = c.moves_per_control > 0 ? c.moves_per_control - (move - 1) % c.moves_per_control : 0;
    SetClockLimits(clock, c.increment_ms, moves_to_go);
    // The classical search has no aim, only its limit.
    if (search_mode == SEARCH_TOURNAMENT) {
      EXPECT_LE(time_target_ms, time_limit_ms) << c.name << ", move " << move;
    }
    EXPECT_LT(time_limit_ms, clock) << c.name << ", move " << move << ": the limit passes the clock";
    clock -= time_limit_ms + LAG_MS;
    if (clock < lowest) lowest = clock;
    if (clock <= 0) return clock;
    clock += c.increment_ms;
    if (c.moves_per_control > 0 && move % c.moves_per_control == 0) clock += c.base_ms;
  }
  return lowest;
}

}  // namespace

TEST(ClockPlan, NoControlRunsTheClockOutInEitherSearch) {
  InitEngineForTests();
  for (int mode : {SEARCH_TOURNAMENT, SEARCH_CLASSIC}) {
    search_mode = mode;
    for (const Control& c : CONTROLS)
      EXPECT_GT(LowestClockOverAGame(c), 0) << c.name << (mode == SEARCH_TOURNAMENT ? ", tournament" : ", classic");
  }
}

// An increment is paid after the move: however large, the limit stays
// within the clock that is there now.
TEST(ClockPlan, AnIncrementLargerThanTheClockIsNotSpentBeforeItComes) {
  struct Case {
    int remaining_ms, increment_ms;
  } cases[] = {{200, 1000}, {1500, 5000}, {100, 300}, {1000, 2000}, {50, 60000}};
  for (const Case& c : cases) {
    MoveTime plan = PlanMoveTime(c.remaining_ms, c.increment_ms, 0);
    EXPECT_LE(plan.hard_ms, c.remaining_ms - MOVE_OVERHEAD_MS > 0 ? c.remaining_ms - MOVE_OVERHEAD_MS
                                                                 : c.remaining_ms / 2)
        << c.remaining_ms << " + " << c.increment_ms;
    EXPECT_LE(plan.target_ms, plan.hard_ms);
  }
}

// In a control of moves with no increment, no move takes more than a
// quarter of the clock, the last moves before the control included: the
// first move after it must not find the clock spent either.
TEST(ClockPlan, NoMoveTakesMoreThanAQuarterOfTheClock) {
  for (int remaining = 0; remaining <= 120000; remaining += 53)
    for (int moves_to_go : {1, 2, 3, 10, 40, 0}) {
      MoveTime plan = PlanMoveTime(remaining, 0, moves_to_go);
      ASSERT_LE(plan.hard_ms * 4, remaining) << remaining << " ms, " << moves_to_go << " to go";
    }
}

// A clock below the reserve is spent a small part at a time, not at a fixed
// rate that outruns it.
TEST(ClockPlan, ATinyClockSpendsAFractionOfItself) {
  for (int remaining : {100, 60, 20, 3}) {
    MoveTime plan = PlanMoveTime(remaining, 0, 0);
    EXPECT_LE(plan.hard_ms * 20, remaining) << remaining;
    EXPECT_LE(plan.target_ms, plan.hard_ms);
  }
}

// A link slower than the increment costs every move the difference, however
// fast the search: the plan has to keep that back for the moves ahead. Each
// move here uses its whole limit, then waits out a lag that Move Overhead
// states truly. Where the increment pays the lag the clock lasts for ever;
// where it does not, the clock still lasts a long game of 50 moves (a plan
// that charged the overhead to this move only ran out after 32 to 41).
TEST(ClockPlan, AnOverheadAboveTheIncrementIsKeptForEveryMoveAhead) {
  struct Case {
    int base_ms, increment_ms, lag_ms;
  } cases[] = {{1000, 10, 20}, {2000, 0, 20}, {5000, 20, 40}, {1000, 0, 10}, {1000, 30, 20}, {10000, 100, 50}};
  for (const Case& c : cases) {
    constexpr int LONG_GAME_MOVES = 50;
    constexpr int ENDLESS_MOVES = 300;
    const bool paid = c.increment_ms >= c.lag_ms;
    int clock = c.base_ms;
    int moves = 0;
    for (; moves < ENDLESS_MOVES; ++moves) {
      clock -= PlanMoveTime(clock, c.increment_ms, 0, c.lag_ms).hard_ms + c.lag_ms;
      if (clock <= 0) break;
      clock += c.increment_ms;
    }
    EXPECT_GE(moves, paid ? ENDLESS_MOVES : LONG_GAME_MOVES) << c.base_ms << " + " << c.increment_ms << ", lag " << c.lag_ms;
  }
  // Once such a clock can pay for nothing more, a move thinks 1 ms; where
  // the increment pays the overhead, a low clock still thinks its 5 ms.
  for (int remaining : {400, 250, 120}) {
    EXPECT_EQ(PlanMoveTime(remaining, 10, 0, 50).hard_ms, 1) << remaining;
    EXPECT_EQ(PlanMoveTime(remaining, 0, 0, 30).hard_ms, 1) << remaining;
    EXPECT_GE(PlanMoveTime(remaining, 100, 0, 50).hard_ms, 5) << remaining;
  }
}

// The search's clock keeps time even when someone sets the system's time:
// it follows the monotonic clock, not the time of day.
TEST(ClockPlan, TheSearchClockIsMonotonic) {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint32_t monotonic = static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000u);
  uint32_t reading = CurrentTimeMs();
  EXPECT_LE(static_cast<uint32_t>(reading - monotonic), 50u) << reading << " against " << monotonic;
}

// With Black to move, Black's increment is the one that counts: a large
// binc lets the search think well past what a bare second would give.
TEST(ClockPlan, UciReadsTheIncrementOfTheSideToMove) {
  const std::string session =
      "uci\nsetoption name SearchMode value tournament\nposition startpos moves e2e4\n"
      "go wtime 1000 btime 1000 winc 0 binc 100000\n";
  auto start = std::chrono::steady_clock::now();
  std::string output = OutputOnceItContains(session, "bestmove", 20);
  auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  ASSERT_NE(output.find("bestmove"), std::string::npos) << output;
  // Without the increment the plan is about 70 ms; with it, the aim is the
  // whole usable clock and the search goes on for half of it at least.
  EXPECT_GE(elapsed, 300) << output;
}
