// What the tournament search learns about moves while it searches: killer
// moves per ply, a history of quiet moves by their squares, and the
// countermove that refuted each move. The history moves toward its bound by
// a share of each bonus, so old results fade without a separate ageing
// pass. (A continuation history, one and two plies back, ordered better
// but cost more time than it saved: see docs/search-log.md.)
#pragma once

#include <cstdint>

#include "board/defs.h"
#include "search/movehistory.h"
constexpr int NO_PIECE_TO = -1;
constexpr int HISTORY_MAX = 16384;

inline int PieceTo(int color, int piece, int to) { return (color * PIECE_TYPES + piece) * SQUARE_COUNT + to; }

// The move that led to a node, as the histories see it: what was moved
// where one ply before (NO_PIECE_TO after a passed turn or at the root).
struct MoveContext {
  int side;
  int previous;
};

// Forgets everything learnt: called with every clearing of the table (a new
// game, a new position set up, the bench's positions), by the thread that
// calls the searches; every helper forgets its own at its next search.
void ClearMoveHistory();
// Called by each search thread before each search of a game: the killers
// go (their plies are another move's now), the history keeps half of what
// it learnt on the moves before, and the countermoves stay. A helper whose
// caller has cleared its history since clears its own first.
void AgeMoveHistory();

void RecordKiller(int at_ply, Move move);
Move KillerMove(int at_ply, int slot);
Move CounterMove(const MoveContext& context);

// The ordering score of a quiet move: its square history.
int QuietMoveScore(const MoveContext& context, Move move);

// A quiet move refuted the node at `at_ply` at `depth`: it becomes a
// killer and the countermove, and gains history; the quiet moves tried
// before it lose as much.
void RewardQuietMove(const MoveContext& context, int at_ply, int depth, Move move, const Move* tried,
                     int tried_count);
