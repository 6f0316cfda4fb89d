// How clear the tournament search's best move is, by the share of the
// root's nodes searched under it: a move the search hardly doubts needs
// few nodes for its rivals, and one it keeps doubting takes many. The
// clock's aim for a new iteration is scaled by that share.
#pragma once

#include "board/defs.h"

// Below this depth the counts are too few, and too much a matter of the
// move order, to say anything.
constexpr int NODE_SHARE_FIRST_DEPTH = 6;
// The scale of the aim at either end of the share: 0.4 + 2 x (1 - share),
// never below the floor (a share of 1 would stop at once otherwise). The
// form is the one measured at 3+0.03 (docs/search-log.md).
constexpr double NODE_SHARE_BASE_SCALE = 0.4;
constexpr double NODE_SHARE_SLOPE = 2.0;
constexpr double NODE_SHARE_MIN_SCALE = 0.5;
constexpr double NODE_SHARE_MAX_SCALE = NODE_SHARE_BASE_SCALE + NODE_SHARE_SLOPE;

// The scale for a best move's share of the root's nodes, 0..1 (outside it,
// the nearer end).
double NodeShareScale(double best_share);

// The calling thread's counts, over the whole search: cleared before its
// first iteration, and added to after each root move it searched.
void ClearRootMoveNodes();
void CountRootMoveNodes(Move move, long long move_nodes);
// The share of the counted nodes spent under `best`; 0 when none were
// counted.
double RootMoveNodeShare(Move best);
// The scale of the aim after an iteration of `depth` whose best move is
// `best`: 1 where the share says nothing yet.
double AimScaleByNodeShare(Move best, int depth);
