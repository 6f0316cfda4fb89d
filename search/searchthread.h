// What one thread of the tournament search owns, in one place: each
// search thread (the one that called the search, and every helper of the
// pool) has its own, so nothing of it is shared by accident.
//
// Not in it, though the thread owns them as well: the position and the
// move list (the board module's globals, each thread's own, saved and
// restored whole by board/position.h), and the line table `pv`, the node
// counters `nodes` and `qnodes` and the abort point, which the tournament
// search shares with the classical one under the names that one gives
// them (search/search.h). The tapered evaluation's caches are the
// evaluation module's own per-thread tables (eval/teval.cpp), below the
// search.
#pragma once

#include "board/defs.h"
#include "eval/nnue.h"
#include "search/movehistory.h"

struct SearchThread {
  // Kept between the searches of a game: the moves' history (its killers
  // cleared, its square history halved and its countermoves kept by each
  // search; all of it cleared with the table, on a new game or position).
  MoveHistory history;
  // The ClearMoveHistory that this thread's history last followed: a
  // helper catches up with a clearing by its caller at its next search.
  unsigned history_generation;

  // Set once, when the thread starts: 0 for the thread that calls the
  // search, 1.. for the helpers.
  int index;

  // Reset by each search: the nodes of its finished iterations (a helper's;
  // the caller counts them in the driver), and along the current line,
  // what was moved where at each ply (for the countermoves below it) and
  // each node's static score (NO_TABLE_EVAL in check: the improving flag).
  long long nodes_done;
  int piece_to_at[MAX_PLY];
  int eval_at[MAX_PLY];
  // The evaluation net's sums of each node of the line, the root's made
  // afresh by each iteration and each child's from its parent by the move
  // (or copied, for a passed turn): used only when the net evaluates.
  NetAccumulator accumulators[MAX_PLY + 1];

  // Reset by each search: the nodes searched under each root move, by its
  // squares, over all its iterations, and their sum (search/nodeshare.h).
  // Only the calling thread's decide; a helper's root sees other moves
  // first and would tell of its own order.
  long long root_move_nodes[SQUARE_COUNT * SQUARE_COUNT];
  long long root_nodes_counted;
};

extern constinit thread_local SearchThread this_thread;
