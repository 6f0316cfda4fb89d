// The tournament search's clock: how long to think about one move, given
// what is left on the clock, the increment and the moves to the next time
// control.
#pragma once

struct MoveTime {
  int target_ms;  // aim: no new iteration once it is unlikely to end by then
  int hard_ms;    // limit: the search stops here whatever it is doing
};

// Time kept back on the clock, and the time a move costs outside the
// search (reading, writing, the interface's own handling): the default of
// UCI's Move Overhead and xboard's own.
constexpr int CLOCK_RESERVE_MS = 300;
constexpr int MOVE_OVERHEAD_MS = 30;

// moves_to_go 0 means the rest of the game is played on this clock. The
// plan leaves at least the reserve on the clock (or half of a smaller
// clock) before the increment is added, and takes `overhead_ms` off every
// move for the way to the interface and back: off this move's time, and,
// where the increment does not cover it, off the clock of each move ahead.
MoveTime PlanMoveTime(int remaining_ms, int increment_ms, int moves_to_go, int overhead_ms = MOVE_OVERHEAD_MS);
