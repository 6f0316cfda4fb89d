#include "search/search.h"

#include "board/attack.h"
#include "board/board.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "eval/eval.h"
#include "search/limits.h"
#include "search/report.h"
#include "search/rootmoves.h"
#include "search/ttable.h"

static inline void NoteQuiescentPly() {
  if (ply > max_quiescent_depth) max_quiescent_depth = ply;
}

void PickNextMove(int i) {
  int best = i;
  int best_score = PICK_FLOOR;
  for (int j = i; j < ply_end[ply]; ++j) {
    if (move_list[j].score > best_score) {
      best_score = move_list[j].score;
      best = j;
    }
  }
  if (best != i) {
    ScoredMove tmp = move_list[i];
    move_list[i] = move_list[best];
    move_list[best] = tmp;
  }
}

int Quiescence(int alpha, int beta, int qdepth) {
  ++qnodes;
  PollAfterCount(qnodes);
  int eval = Evaluate();
  if (qdepth <= 0 || ply >= CLASSIC_LAST_PLY) return eval;
  NoteQuiescentPly();
  if (eval >= beta) return beta;
  if (eval > alpha) alpha = eval;
  GenerateCaptures();
  for (int i = ply_first[ply]; i < ply_end[ply]; ++i) {
    PickNextMove(i);
    if (!MakeMove(move_list[i].move)) continue;
    NoteQuiescentPly();
    int score = -Quiescence(-beta, -alpha, qdepth - 1);
    TakeBack();
    if (score >= beta) return beta;
    if (score > alpha) alpha = score;
  }
  return alpha;
}

// Fail-high results are lower bounds and unraised alphas upper bounds: a
// later probe then uses them only where they still decide the window.
static int HorizonNode(int alpha, int beta) {
  int hit = ProbeTable(board_key, hply, alpha, beta);
  if (hit != TT_NO_SCORE) return hit;
  ++qnodes;
  PollAfterCount(qnodes);
  int eval = Evaluate();
  NoteQuiescentPly();
  int result;
  int kind;
  if (eval >= beta) {
    result = beta;
    kind = BOUND_LOWER;
  } else {
    int a = eval > alpha ? eval : alpha;
    result = a;
    kind = -1;
    GenerateCaptures();
    for (int i = ply_first[ply]; i < ply_end[ply]; ++i) {
      PickNextMove(i);
      if (!MakeMove(move_list[i].move)) continue;
      NoteQuiescentPly();
      int score = -Quiescence(-beta, -a, QUIESCENCE_BUDGET);
      TakeBack();
      if (score >= beta) {
        result = beta;
        kind = BOUND_LOWER;
        break;
      }
      if (score > a) a = score;
    }
    if (kind < 0) {
      result = a;
      kind = a > alpha ? BOUND_EXACT : BOUND_UPPER;
    }
  }
  StoreTable(board_key, hply, kind, result);
  return result;
}

static inline void BoostPreviousLine() {
  Move wanted = pv[0][ply];
  for (int i = ply_first[ply]; i < ply_end[ply]; ++i) {
    if (move_list[i].move.id == wanted.id) {
      move_list[i].score += PV_BONUS;
      return;
    }
  }
  follow_pv = 0;
}

// The children of a node at depth 1 are horizon nodes, whose first act is a
// table probe. Such a node picks each move one turn early and starts loading
// its child's entry while the move before it is searched. Picking early
// changes nothing: the pick reads only this ply's slots, which the search
// below leaves alone, and picking a slot again finds it in place.
static inline void PickAhead(int i) {
  if (i >= ply_end[ply]) return;
  PickNextMove(i);
  PrefetchTable(board_key ^ MoveKeyChange(move_list[i].move));
}

static inline void UpdatePrincipalVariation(Move move) {
  int p = ply;
  pv[p][p] = move;
  for (int j = p + 1; j < pv_length[p + 1]; ++j) pv[p][j] = pv[p + 1][j];
  pv_length[p] = pv_length[p + 1];
}

int AlphaBeta(int depth, int alpha, int beta) {
  ++nodes;
  PollAfterCount(nodes);
  pv_length[ply] = ply;
  if (ply >= CLASSIC_LAST_PLY) return Evaluate();
  if (depth <= 0) return HorizonNode(alpha, beta);
  if (ply > 0 && RepetitionCount() != 0) return 0;

  GenerateMoves();
  if (ply == 0 && root_filter_on) FilterRootMoves();
  if (follow_pv) BoostPreviousLine();

  const bool look_ahead = depth == 1;
  bool found_legal = false;
  for (int i = ply_first[ply]; i < ply_end[ply]; ++i) {
    if (!look_ahead || i == ply_first[ply]) PickNextMove(i);
    if (look_ahead) PickAhead(i + 1);
    Move move = move_list[i].move;
    if (!MakeMove(move)) continue;
    if (ply == 1 && report_root_moves) NoteRootMove(move);
    int score = -AlphaBeta(depth - 1, -beta, -alpha);
    TakeBack();
    if (score >= beta) return beta;
    if (score > alpha) {
      alpha = score;
      history_table[move.from * 64 + move.to] += depth;
      UpdatePrincipalVariation(move);
    }
    found_legal = true;
  }
  if (!found_legal) return InCheck(side) ? ply - MATE_SCORE : 0;
  if (fifty >= 100) return 0;
  return alpha;
}
