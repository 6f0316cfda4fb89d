#include "search/timeplan.h"

#include <algorithm>

// Without a control ahead, the clock is spent as if the game lasted this
// many more moves (games at a fixed clock end with a third of it unused
// when this is 28), and a link slower than the increment is paid for as if
// it lasted the longer count: a lag costs every move, however short.
static constexpr int SUDDEN_DEATH_MOVES = 20;
static constexpr int SUDDEN_DEATH_LAGGING_MOVES = 28;
// Controls further away than this are planned as if they were this close.
static constexpr int MOVES_TO_GO_CAP = 50;
static constexpr int RESERVE_SHARE = 2;        // at most half of a small clock
static constexpr int HARD_FACTOR = 3;          // the limit's multiple of the aim
static constexpr int MAX_SHARE = 4;            // at most a quarter of the usable clock
static constexpr int MIN_THINK_MS = 5;
static constexpr int LAGGING_THINK_MS = 1;
// Below the reserve a move spends this fraction of what is left, so that a
// clock of a tenth of a second still lasts a long game.
static constexpr int LOW_CLOCK_SHARE = 40;

MoveTime PlanMoveTime(int remaining_ms, int increment_ms, int moves_to_go, int overhead_ms) {
  const long long overhead = std::max(overhead_ms, 0);
  long long remaining = std::max(remaining_ms, 0);
  long long increment = std::max(increment_ms, 0);
  long long reserve = std::min<long long>(CLOCK_RESERVE_MS, remaining / RESERVE_SHARE);
  long long moves = moves_to_go > 0 ? std::min(moves_to_go, MOVES_TO_GO_CAP) : SUDDEN_DEATH_MOVES;
  // Where the overhead outruns the increment, every move ahead costs the
  // clock the difference whatever it thinks: the clock has to pay for all
  // of them, not just for this one, or a long game loses on time.
  long long lagging_moves = moves_to_go > 0 ? moves : SUDDEN_DEATH_LAGGING_MOVES;
  long long deficit = std::max<long long>(overhead - increment, 0) * lagging_moves;
  long long usable = std::max<long long>(remaining - reserve - overhead - deficit, 0);
  // Most of what the increment gives beyond the move's overhead is spent at
  // once; the rest builds the clock up again once it has run low.
  long long refill = std::max<long long>(increment - overhead, 0) * 3 / 4;
  long long target = usable / (moves + 1) + refill;
  // No move takes more than a quarter of what is left, not even the last
  // before a control: the clock then outlasts a few long searches in a row.
  long long share = usable / MAX_SHARE;
  long long hard = std::min(target * HARD_FACTOR, share + refill);
  // The increment arrives after the move: only what is on the clock now can
  // be spent.
  hard = std::min(hard, usable);
  // A clock that cannot pay the overhead still has to answer, with a small
  // part of what it has.
  // Where the link eats more than the increment gives back, every
  // millisecond of thought is one the clock never sees again.
  long long floor = std::min<long long>(deficit > 0 ? LAGGING_THINK_MS : MIN_THINK_MS, remaining / LOW_CLOCK_SHARE);
  hard = std::max(hard, floor);
  target = std::min(std::max(target, floor), hard);
  return MoveTime{static_cast<int>(target), static_cast<int>(hard)};
}
