/*
 * Turns the share of root nodes spent under the best move into a factor for the clock's aim.
 * Counts are kept per thread by from and to square, beside their running total. Clearing resets
 * both, so the share stays a plain quotient.
 */
#include "search/nodeshare.h"

#include <algorithm>
#include <cstring>

#include "search/searchthread.h"

// Promotions to different pieces on the same squares share one count.
static int SquaresIndex(Move move) { return move.from * SQUARE_COUNT + move.to; }

double NodeShareScale(double best_share) {
  // A NaN share is no information: the middle of the range.
  if (!(best_share == best_share)) best_share = 0.5;
  double share = std::clamp(best_share, 0.0, 1.0);
  // A share of 0.9 gives 0.4 + 2 x 0.1 = 0.6; a share of 1 gives 0.4, raised to 0.5.
  return std::max(NODE_SHARE_MIN_SCALE, NODE_SHARE_BASE_SCALE + NODE_SHARE_SLOPE * (1.0 - share));
}

void ClearRootMoveNodes() {
  std::memset(this_thread.root_move_nodes, 0, sizeof this_thread.root_move_nodes);
  this_thread.root_nodes_counted = 0;
}

void CountRootMoveNodes(Move move, long long move_nodes) {
  this_thread.root_move_nodes[SquaresIndex(move)] += move_nodes;
  this_thread.root_nodes_counted += move_nodes;
}

double RootMoveNodeShare(Move best) {
  if (best.id == 0 || this_thread.root_nodes_counted <= 0) return 0.0;
  return static_cast<double>(this_thread.root_move_nodes[SquaresIndex(best)]) /
         static_cast<double>(this_thread.root_nodes_counted);
}

double AimScaleByNodeShare(Move best, int depth) {
  // Without this test an empty count would read as share 0 and scale the aim by 2.4.
  if (depth < NODE_SHARE_FIRST_DEPTH || best.id == 0 || this_thread.root_nodes_counted <= 0) return 1.0;
  return NodeShareScale(RootMoveNodeShare(best));
}
