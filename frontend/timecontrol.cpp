#include "frontend/timecontrol.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "board/board.h"
#include "board/makemove.h"
#include "platform/text.h"
#include "search/driver.h"
#include "search/timeplan.h"

static constexpr int TIME_CONTROL_DEPTH = 32;
static constexpr int FIXED_DEPTH_TIME_MS = 1000000;
static constexpr int FIXED_TIME_DEPTH = 10000;
// A fixed time per move is the interface's whole clock for that move: a
// move that takes all of it arrives after the clock has run out. This much
// is left for the reply to travel and be counted.
static constexpr int FIXED_TIME_MARGIN_MS = 100;
static constexpr int MS_PER_SECOND = 1000;
static constexpr int MS_PER_CENTISECOND = 10;
static constexpr int CLOCK_SLICES = 20;
// Bounds that keep every product below INT_MAX: a thousand hours per move
// is as good as no limit, and so is an increment of an hour.
static constexpr int MAX_SECONDS_PER_MOVE = 1000000;
static constexpr int MAX_INCREMENT_MS = 3600 * MS_PER_SECOND;
// What a move may never leave on the clock: the time its reply takes to
// reach the interface, and the interface to count it.
static constexpr int CLASSIC_RESERVE_MS = 50;

static int time_increment_ms;
// Moves per session of the last "level" (0: the whole game on one clock).
static int moves_per_session;
// What the interface asked for, each kept until it is replaced: "st" in ms
// (0: none, the clock rules), the "sd" depth (0: none) and the engine's
// clock from the last "time" (NO_CLOCK: none yet). The limits of a search
// are made from all three, so that "time" never undoes "st" or "sd".
static constexpr int NO_CLOCK = -1;
static int fixed_time_ms;
static int depth_cap;
static int clock_cs = NO_CLOCK;


// Skips the blanks before the next word and the word itself.
static const char* SkipWord(const char* p) {
  while (IsBlank(*p)) ++p;
  while (*p != 0 && !IsBlank(*p)) ++p;
  return p;
}

// The integer that follows the command word. Returns 0 when there is none or
// it does not fit an int; trailing text after the digits is ignored.
static int ReadArgument(const char* line, int* value) {
  const char* p = SkipWord(line);
  char* end = nullptr;
  errno = 0;
  long number = std::strtol(p, &end, 10);
  if (end == p || errno == ERANGE || number > INT_MAX || number < INT_MIN) return 0;
  *value = static_cast<int>(number);
  return 1;
}

void ResetTimeControl() {
  time_increment_ms = 0;
  moves_per_session = 0;
  fixed_time_ms = 0;
  depth_cap = 0;
  clock_cs = NO_CLOCK;
}

void ClearDepthCap() {
  depth_cap = 0;
  ApplyTimeControl();
}

void ReadFixedTime(const char* line) {
  int seconds;
  if (!ReadArgument(line, &seconds) || seconds <= 0) return;
  if (seconds > MAX_SECONDS_PER_MOVE) seconds = MAX_SECONDS_PER_MOVE;
  fixed_time_ms = seconds * MS_PER_SECOND - FIXED_TIME_MARGIN_MS;
  ApplyTimeControl();
}

// Depth 0 would search nothing and leave the engine without a move.
void ReadFixedDepth(const char* line) {
  int depth;
  if (!ReadArgument(line, &depth) || depth <= 0) return;
  depth_cap = depth;
  ApplyTimeControl();
}

// The base may be minutes or minutes:seconds and the increment may have a
// fraction (xboard sends "level 0 0:10 0.1"), so the first two fields are
// skipped as words and the third read as a decimal number of seconds.
// A clock control replaces a fixed time per move; the limits themselves
// wait for the next "time", which says what is on the clock.
void ReadLevel(const char* line) {
  int moves;
  if (ReadArgument(line, &moves) && moves >= 0) moves_per_session = moves;
  const char* p = SkipWord(SkipWord(SkipWord(line)));
  char* end = nullptr;
  double seconds = std::strtod(p, &end);
  if (end == p || !(seconds >= 0.0)) return;
  double ms = seconds * MS_PER_SECOND;
  time_increment_ms = ms > MAX_INCREMENT_MS ? MAX_INCREMENT_MS : static_cast<int>(ms);
  fixed_time_ms = 0;
}

void ReadClockTime(const char* line) {
  int remaining_cs;
  if (!ReadArgument(line, &remaining_cs) || remaining_cs < 0) return;
  clock_cs = remaining_cs;
  ApplyTimeControl();
}

int MovesMadeInGame() {
  int plies = hply - game_start_hply;
  if (plies < 0) plies = 0;
  // The colour that moved first: the side to move after an even number of
  // plies. A game that began with black to move counts white's first move
  // as its second, as the interface's clock does.
  int first_mover = plies % 2 == 0 ? side : xside;
  int offset = first_mover == BLACK ? 1 : 0;
  return (plies + offset) / 2;
}

int SessionMovesToGo(int session_moves, int moves_made) {
  if (session_moves <= 0) return 0;
  if (moves_made < 0) moves_made = 0;
  return session_moves - moves_made % session_moves;
}

// The classical search deepens to 32 under a clock; the tournament search
// to its own ceiling.
static int ClockDepth() { return search_mode == SEARCH_TOURNAMENT ? MAX_PLY : TIME_CONTROL_DEPTH; }

static void ApplyClock() {
  max_depth = ClockDepth();
  if (search_mode == SEARCH_TOURNAMENT) {
    long long remaining_ms = static_cast<long long>(clock_cs) * MS_PER_CENTISECOND;
    if (remaining_ms > INT_MAX) remaining_ms = INT_MAX;
    int moves_to_go = SessionMovesToGo(moves_per_session, MovesMadeInGame());
    MoveTime plan = PlanMoveTime(static_cast<int>(remaining_ms), time_increment_ms, moves_to_go);
    time_limit_ms = plan.hard_ms;
    time_target_ms = plan.target_ms;
    return;
  }
  time_limit_ms = XboardTimeBudget(clock_cs, time_increment_ms);
  time_target_ms = 0;
}

// With none of the three given, the limits stay what they were (at the
// start, the program's own defaults).
void ApplyTimeControl() {
  if (fixed_time_ms > 0) {
    time_limit_ms = fixed_time_ms;
    time_target_ms = 0;
    max_depth = FIXED_TIME_DEPTH;
  } else if (clock_cs != NO_CLOCK) {
    ApplyClock();
  } else if (depth_cap > 0) {
    time_limit_ms = FIXED_DEPTH_TIME_MS;
    time_target_ms = 0;
  } else {
    return;
  }
  if (depth_cap > 0) max_depth = depth_cap;
}

// A slice of the clock plus the whole increment. Once the clock has run
// down below about twice the increment that sum passes the clock itself, so
// the budget never takes more than half of what is left: the other half
// covers the moments the search needs to notice the time, and the increment
// refills the clock after the move.
static long long SliceBudget(long long slice_ms, int increment_ms, long long remaining_ms) {
  long long budget = increment_ms + slice_ms;
  long long half_clock = remaining_ms / 2;
  if (budget > half_clock) budget = half_clock;
  if (budget < 0) budget = 0;
  return budget;
}

// One twentieth of the clock, counted in whole centiseconds as it comes.
int XboardTimeBudget(int remaining_cs, int increment_ms) {
  long long slice = (remaining_cs / CLOCK_SLICES) * static_cast<long long>(MS_PER_CENTISECOND);
  return static_cast<int>(SliceBudget(slice, increment_ms, static_cast<long long>(remaining_cs) * MS_PER_CENTISECOND));
}

// The same slice of a clock in milliseconds, or the clock shared among the
// moves left to the next control when they are fewer than the slices. The
// other side of the protocol counts the time the move takes to reach it, so
// the budget also leaves CLASSIC_RESERVE_MS on the clock.
int ClockBudget(int remaining_ms, int increment_ms, int moves_to_go) {
  if (remaining_ms < 0) remaining_ms = 0;
  if (increment_ms < 0) increment_ms = 0;
  if (increment_ms > MAX_INCREMENT_MS) increment_ms = MAX_INCREMENT_MS;
  int slices = moves_to_go > 0 && moves_to_go < CLOCK_SLICES ? moves_to_go : CLOCK_SLICES;
  long long budget = SliceBudget(remaining_ms / slices, increment_ms, remaining_ms);
  long long above_reserve = static_cast<long long>(remaining_ms) - CLASSIC_RESERVE_MS;
  if (budget > above_reserve) budget = above_reserve > 0 ? above_reserve : 0;
  return static_cast<int>(budget);
}

int uci_move_overhead_ms = MOVE_OVERHEAD_MS;

void SetClockLimits(int remaining_ms, int increment_ms, int moves_to_go) {
  max_depth = ClockDepth();
  if (search_mode == SEARCH_TOURNAMENT) {
    MoveTime plan = PlanMoveTime(remaining_ms, increment_ms, moves_to_go > 0 ? moves_to_go : 0, uci_move_overhead_ms);
    time_limit_ms = plan.hard_ms;
    time_target_ms = plan.target_ms;
    return;
  }
  // The classical budget keeps its own reserve; a larger overhead keeps
  // more.
  time_limit_ms = ClockBudget(remaining_ms, increment_ms, moves_to_go);
  long long above_overhead = static_cast<long long>(remaining_ms) - uci_move_overhead_ms;
  if (time_limit_ms > above_overhead) time_limit_ms = above_overhead > 0 ? static_cast<int>(above_overhead) : 0;
}
