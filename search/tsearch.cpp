#include "search/tsearch.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "board/attack.h"
#include "board/board.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/pieceset.h"
#include "board/see.h"
#include "eval/eval.h"
#include "eval/nnue.h"
#include "eval/teval.h"
#include "platform/check.h"
#include "platform/settings.h"
#include "search/deeptable.h"
#include "search/limits.h"
#include "search/history.h"
#include "search/movepicker.h"
#include "search/report.h"
#include "search/nodeshare.h"
#include "search/rootmoves.h"
#include "search/search.h"
#include "search/searchthread.h"
#include "search/ttable.h"

// Pruning near the leaves, in evaluation points (pawn = 80).
static constexpr int STATIC_CUT_DEPTH = 6;
static constexpr int STATIC_CUT_MARGIN = 90;      // per ply of depth
static constexpr int IMPROVING_CUT_BONUS = 30;    // taken off the margin where the score rises
static constexpr int FUTILITY_DEPTH = 3;
static constexpr int FUTILITY_MARGIN[FUTILITY_DEPTH + 1] = {0, 120, 220, 330};
static constexpr int RAZOR_DEPTH = 2;
static constexpr int RAZOR_MARGIN = 250;          // per ply of depth
static constexpr int LATE_MOVE_DEPTH = 6;
// Quiet moves tried before the rest are pruned, by depth, in a node whose
// static score fell since its side last moved, and in one where it rose.
static constexpr int LATE_MOVE_COUNT[2][LATE_MOVE_DEPTH + 1] = {{0, 4, 7, 11, 16, 22, 29},
                                                               {0, 6, 10, 16, 24, 34, 45}};
// A quiet move's history shortens or lengthens its reduction by a ply per
// this much.
static constexpr int HISTORY_PER_REDUCTION = 8192;
static constexpr int NULL_MOVE_MIN_DEPTH = 2;
static constexpr int NULL_MOVE_BASE_REDUCTION = 2;
static constexpr int NULL_MOVE_DEPTH_DIVISOR = 4;
static constexpr int REDUCTION_MIN_DEPTH = 3;
static constexpr int REDUCTION_FIRST_MOVE = 3;    // moves before this are never reduced
// Captures that lose material by the exchange count, by more than this per
// ply of depth, are not searched near the leaves. (Pruning quiet moves the
// same way, at 60 a ply, missed a mate in two at depth 6.)
static constexpr int SEE_PRUNE_DEPTH = 8;
static constexpr int CAPTURE_SEE_MARGIN = 100;
// A capture that beats beta by the margin in a shallow search (the capture
// search, then depth less PROBCUT_REDUCTION) would surely beat beta in the
// full one: the node is cut without searching the rest.
static constexpr int PROBCUT_MIN_DEPTH = 5;
static constexpr int PROBCUT_MARGIN = 100;
static constexpr int PROBCUT_REDUCTION = 4;
static constexpr int DELTA_MARGIN = 160;          // capture search: hopeless captures
static constexpr int QUIETS_KEPT = 64;
static constexpr int REDUCTION_TABLE = 64;

static int reduction[REDUCTION_TABLE][REDUCTION_TABLE];
static bool reduction_ready;
// Off for a search that must not miss a mate of its depth (UCI "go mate"):
// every move is then searched to the full depth.
static bool pruning = true;

static void BuildReductions() {
  for (int d = 1; d < REDUCTION_TABLE; ++d)
    for (int m = 1; m < REDUCTION_TABLE; ++m)
      reduction[d][m] = static_cast<int>(0.75 + std::log(d) * std::log(m) / 2.25);
  reduction_ready = true;
}

int LateMovePruningCount(int depth, bool improving) {
  return depth >= 1 && depth <= LATE_MOVE_DEPTH ? LATE_MOVE_COUNT[improving][depth] : NO_LATE_MOVE_LIMIT;
}

int LateMoveReduction(int depth, int move_number, bool pv_node) {
  if (depth < REDUCTION_MIN_DEPTH || move_number < REDUCTION_FIRST_MOVE) return 0;
  if (!reduction_ready) BuildReductions();
  int r = reduction[depth < REDUCTION_TABLE ? depth : REDUCTION_TABLE - 1]
                   [move_number < REDUCTION_TABLE ? move_number : REDUCTION_TABLE - 1];
  if (pv_node) --r;
  if (r > depth - 2) r = depth - 2;
  if (r < 0) r = 0;
  return r;
}

void PrepareTournamentSearch() {
  if (!reduction_ready) BuildReductions();
  AgeMoveHistory();
  pruning = mate_search_moves == 0;
  AgeDeepTable();
  ClearRootMoveNodes();
}

void UnwindSearch() {
  while (ply > 0) {
    if (undo_stack[hply - 1].move.id == 0)
      TakeBackNullMove();
    else
      TakeBack();
  }
}

static inline void CountNode() {
  ++nodes;
  PollAfterCount(nodes);
}

static inline void CountQuiescenceNode() {
  ++qnodes;
  PollAfterCount(qnodes);
  if (ply > max_quiescent_depth) max_quiescent_depth = ply;
}

static inline int ScoreToTable(int score) {
  if (score >= MATE_BOUND) return score + ply;
  if (score <= -MATE_BOUND) return score - ply;
  return score;
}

static inline int ScoreFromTable(int score) {
  if (score >= MATE_BOUND) return score - ply;
  if (score <= -MATE_BOUND) return score + ply;
  return score;
}

static inline bool NetEvaluates() { return tournament_eval == EVAL_NNUE; }

// A net may score past any bound its weights allow: its scores stay below
// the mates'.
static constexpr int NET_SCORE_LIMIT = MATE_BOUND - 1;

#ifdef VARNHOLT_CHECKS
// Whether the sums the line carries down are what a fresh count gives.
static bool NetSumsAreFresh() {
  NetAccumulator fresh;
  RefreshNetAccumulatorPortable(&fresh);
  const NetAccumulator& kept = this_thread.accumulators[ply];
  for (int p = 0; p < 2; ++p)
    for (int i = 0; i < NetHiddenSize(); ++i)
      if (fresh.values[p][i] != kept.values[p][i]) return false;
  return true;
}
#endif

static inline int NetScore() {
  CHECK_INVARIANT(NetSumsAreFresh(), "search");
  int score = EvaluateNet(this_thread.accumulators[ply], side);
  return score > NET_SCORE_LIMIT ? NET_SCORE_LIMIT : score < -NET_SCORE_LIMIT ? -NET_SCORE_LIMIT : score;
}

static inline int StaticEval() {
  if (NetEvaluates()) return NetScore();
  return tournament_eval == EVAL_TAPERED ? EvaluateTapered() : Evaluate();
}

// Every move the search makes: the net's sums of the child follow from
// the parent's and what the move does, read before it is made, and the
// child's table bucket starts loading first, while the move is made.
static inline bool MakeCountedMove(Move move) {
  PrefetchDeep(board_key ^ MoveKeyChange(move));
  if (!NetEvaluates()) return MakeSearchMove(move);
  const NetMoveChange change = DescribeNetMove(move);
  if (!MakeSearchMove(move)) return false;
  ApplyMoveToAccumulator(this_thread.accumulators[ply - 1], &this_thread.accumulators[ply], change);
  return true;
}

// A search from the current position: its net sums afresh.
static inline void PrepareRoot() {
  if (NetEvaluates()) RefreshNetAccumulator(&this_thread.accumulators[ply]);
}

static inline bool IsQuiet(Move move) { return (move.bits & (MOVE_CAPTURE | MOVE_PROMOTION)) == 0; }

static inline int VictimOf(Move move) {
  return (move.bits & MOVE_EN_PASSANT) ? static_cast<int>(PAWN) : board[move.to].piece;
}

// Repetitions since the last capture or pawn move (a position seen once
// before counts: the side that could avoid it would have), and the fifty
// moves. The undo records below the current game's first are not there.
static bool IsDrawByRule() {
  if (fifty >= FIFTY_MOVE_LIMIT) return true;
  int lowest = hply - fifty;
  if (lowest < game_start_hply) lowest = game_start_hply;
  for (int i = hply - 4; i >= lowest; i -= 2)
    if (undo_stack[i].key == board_key) return true;
  return false;
}

// Mate delivered on the move that reaches the fifty-move limit still
// counts. Only a checked side can be mated, so the moves are generated only
// for a side in check at the limit, which is rare. The last ply has no room
// in the move list and keeps the draw.
static bool IsMatedAtFiftyMoves() {
  if (fifty < FIFTY_MOVE_LIMIT || ply >= LAST_PLY || !InCheck(side)) return false;
  GenerateMoves();
  for (int i = ply_first[ply]; i < ply_end[ply]; ++i)
    if (IsLegalMove(move_list[i].move)) return false;
  return true;
}

// Null moves are useless where having to move is a burden: with nothing
// but king and pawns, zugzwang is common.
static inline bool HasPieces(int color) {
  const uint64_t* own = piece_set[color];
  return (own[KNIGHT] | own[BISHOP] | own[ROOK] | own[QUEEN]) != 0;
}

// The slot a node reads its countermove by was written by the move that
// reached it (a passed turn writes none): a move made without writing it
// would leave the node an earlier line's move.
static inline bool SlotFollowsLastMove() {
  if (ply == 0) return true;
  const Move last = undo_stack[hply - 1].move;
  const int slot = this_thread.piece_to_at[ply - 1];
  return last.id == 0 ? slot == NO_PIECE_TO : slot != NO_PIECE_TO && slot % SQUARE_COUNT == last.to;
}

static inline MoveContext ContextHere() {
  CHECK_INVARIANT(SlotFollowsLastMove(), "tournament search");
  MoveContext c;
  c.side = side;
  c.previous = ply >= 1 ? this_thread.piece_to_at[ply - 1] : NO_PIECE_TO;
  return c;
}

MoveContext LineContext() { return ContextHere(); }

bool MakeLineMove(Move move) {
  this_thread.piece_to_at[ply] = PieceTo(side, board[move.from].piece, move.to);
  return MakeCountedMove(move);
}

bool MakeLineNullMove() {
  // This node has generated nothing yet: the reply's moves go where its
  // own would, not after a list some earlier node left at this ply.
  ply_first[ply + 1] = ply_first[ply];
  // The slot still holds a move an earlier sibling made: the reply must
  // not take that move's countermove for one made against it.
  this_thread.piece_to_at[ply] = NO_PIECE_TO;
  if (NetEvaluates()) this_thread.accumulators[ply + 1] = this_thread.accumulators[ply];
  return MakeNullMove();
}

static inline void UpdateLine(Move move) {
  int p = ply;
  pv[p][p] = move;
  for (int j = p + 1; j < pv_length[p + 1]; ++j) pv[p][j] = pv[p + 1][j];
  pv_length[p] = pv_length[p + 1];
}

// A quiet move can give check when it lands where its piece attacks the
// enemy king, or leaves a line through that king, which may uncover a
// slider; a castle's rook may check from its new square.
bool MightGiveCheck(Move move) {
  if (move.bits & MOVE_CASTLE) return true;
  uint64_t king = piece_set[xside][KING];
  if (king == 0) return false;
  int king_square = LowestSquare(king);
  const RaySets& t = ray_sets;
  uint64_t to = SquareBit(move.to);
  if ((t.rook_lines[king_square] | t.bishop_lines[king_square]) & SquareBit(move.from)) return true;
  switch (board[move.from].piece) {
    case PAWN:
      return (t.pawn_attackers[side][king_square] & to) != 0;
    case KNIGHT:
      return (t.knight[king_square] & to) != 0;
    case BISHOP:
      return (t.bishop_lines[king_square] & to) != 0;
    case ROOK:
      return (t.rook_lines[king_square] & to) != 0;
    case QUEEN:
      return ((t.rook_lines[king_square] | t.bishop_lines[king_square]) & to) != 0;
    default:
      return false;
  }
}

static int Quiesce(int alpha, int beta, bool checks);

// The quiet checks of a capture search's first ply, after its captures
// failed to reach beta: a mate in one at the horizon is seen, also behind
// a null move or a razoring test.
static int QuietChecks(int alpha, int beta, int best) {
  GenerateMoves();
  for (int i = ply_first[ply]; i < ply_end[ply]; ++i) {
    Move move = move_list[i].move;
    if (!IsQuiet(move) || (move.bits & MOVE_CASTLE) || !MightGiveCheck(move)) continue;
    if (!MakeLineMove(move)) continue;
    if (!InCheck(side)) {
      TakeBack();
      continue;
    }
    int score = -Quiesce(-beta, -alpha, false);
    TakeBack();
    if (score > best) {
      best = score;
      if (score > alpha) {
        alpha = score;
        if (score >= beta) break;
      }
    }
  }
  return best;
}

// Whether a table entry's bound settles the node for the window.
static inline bool TableCutoff(const DeepEntry& entry, int score, int alpha, int beta) {
  int bound = DeepBound(entry);
  return bound == BOUND_EXACT || (bound == BOUND_LOWER && score >= beta) || (bound == BOUND_UPPER && score <= alpha);
}

// What the table knows of the current position: its move and static
// score, and whether its bound settles a node of this depth and window
// (never in the principal variation).
struct TableHint {
  uint16_t move;
  int eval;
  bool settles;
  int score;
  int depth;
  int bound;
};

static TableHint ProbeTable(int depth, int alpha, int beta, bool pv_node) {
  TableHint hint = {0, NO_TABLE_EVAL, false, 0, 0, 0};
  DeepEntry entry;
  if (!ProbeDeep(board_key, &entry)) return hint;
  hint.move = entry.move;
  hint.eval = entry.eval;
  hint.score = ScoreFromTable(entry.score);
  hint.depth = entry.depth;
  hint.bound = DeepBound(entry);
  // A search without pruning trusts no bound that a pruned search left.
  hint.settles = !pv_node && entry.depth >= depth && (pruning || DeepEntryIsCurrent(entry)) &&
                 TableCutoff(entry, hint.score, alpha, beta);
  return hint;
}

static int Quiesce(int alpha, int beta, bool checks) {
  CountQuiescenceNode();
  pv_length[ply] = ply;
  if (ply >= LAST_PLY) return StaticEval();
  const TableHint table = ProbeTable(0, alpha, beta, beta - alpha > 1);
  if (table.settles) return table.score;
  const bool in_check = InCheck(side);
  const int original_alpha = alpha;
  int best;
  int stand_pat = NO_TABLE_EVAL;
  if (in_check) {
    best = ply - MATE_SCORE;
    GenerateMoves();
  } else {
    stand_pat = table.eval != NO_TABLE_EVAL ? table.eval : StaticEval();
    if (stand_pat >= beta) {
      StoreDeep(board_key, 0, BOUND_LOWER, ScoreToTable(stand_pat), NO_MOVE, stand_pat);
      return stand_pat;
    }
    if (stand_pat > alpha) alpha = stand_pat;
    best = stand_pat;
    GenerateCaptures();
  }
  MovePicker picker;
  StartCapturePicker(&picker, table.move, ContextHere(), in_check);
  Move best_move = NO_MOVE;
  for (Move move; (move = NextMove(&picker)).id != 0;) {
    // Delta pruning: a capture that cannot lift the score to alpha even
    // winning its victim with a margin to spare.
    if (!in_check && !(move.bits & MOVE_PROMOTION) && stand_pat + exchange_value[VictimOf(move)] + DELTA_MARGIN <= alpha)
      continue;
    if (!MakeLineMove(move)) continue;
    int score = -Quiesce(-beta, -alpha, false);
    TakeBack();
    if (score > best) {
      best = score;
      if (score > alpha) {
        alpha = score;
        best_move = move;
        if (score >= beta) break;
      }
    }
  }
  if (best < beta && checks && !in_check && ply < LAST_PLY - 1) best = QuietChecks(alpha, beta, best);
  int bound = best >= beta ? BOUND_LOWER : alpha > original_alpha ? BOUND_EXACT : BOUND_UPPER;
  StoreDeep(board_key, 0, bound, ScoreToTable(best), best_move, stand_pat);
  return best;
}

static int Search(int depth, int alpha, int beta, bool allow_null);

// The opponent moves twice in a row: if that still does not bring the
// score below beta, a real move surely would not either.
static bool NullMoveRefutes(int depth, int beta) {
  int r = NULL_MOVE_BASE_REDUCTION + depth / NULL_MOVE_DEPTH_DIVISOR;
  if (!MakeLineNullMove()) return false;
  int score = -Search(depth - 1 - r, -beta, -beta + 1, false);
  TakeBackNullMove();
  return score >= beta;
}

bool CaptureLosesTooMuch(Move move, int depth) {
  if (IsQuiet(move) || (move.bits & MOVE_PROMOTION)) return false;
  return StaticExchange(move) < -CAPTURE_SEE_MARGIN * depth;
}

bool ScoreImproves(int static_eval, int earlier_eval) {
  return earlier_eval == NO_TABLE_EVAL || static_eval > earlier_eval;
}

bool NodeImproves(const int* line_evals, int at_ply) {
  if (line_evals[at_ply] == NO_TABLE_EVAL) return false;
  return at_ply < 2 || ScoreImproves(line_evals[at_ply], line_evals[at_ply - 2]);
}

// Whether a capture refutes the node by the ProbCut margin; its score
// (a lower bound) in *score.
static bool ProbCutRefutes(int depth, int beta, int static_eval, const TableHint& table, int* score) {
  const int cut_beta = beta + PROBCUT_MARGIN;
  // A table bound that says the node stays below the margin saves the try.
  if (table.move != 0 && table.depth >= depth - PROBCUT_REDUCTION + 1 && table.bound != BOUND_LOWER &&
      table.score < cut_beta)
    return false;
  GenerateCaptures();
  MovePicker picker;
  StartProbCutPicker(&picker, table.move, ContextHere());
  for (Move move; (move = NextMove(&picker)).id != 0;) {
    if (!(move.bits & MOVE_PROMOTION) && StaticExchange(move) < cut_beta - static_eval) continue;
    if (!MakeLineMove(move)) continue;
    int s = -Quiesce(-cut_beta, -cut_beta + 1, false);
    if (s >= cut_beta) s = -Search(depth - 1 - PROBCUT_REDUCTION, -cut_beta, -cut_beta + 1, true);
    TakeBack();
    if (s >= cut_beta) {
      StoreDeep(board_key, depth - PROBCUT_REDUCTION, BOUND_LOWER, ScoreToTable(s), move, static_eval);
      *score = s;
      return true;
    }
  }
  return false;
}

// Late-move pruning and futility pruning of a quiet move that cannot give
// check: made or not yet made, the same rule.
enum QuietPruning { KEEP_MOVE, PRUNE_LATE_MOVE, PRUNE_FUTILE_MOVE };

static inline QuietPruning PruneQuietMove(int depth, bool improving, int quiets_tried, int static_eval, int alpha) {
  if (quiets_tried >= LateMovePruningCount(depth, improving)) return PRUNE_LATE_MOVE;
  if (depth <= FUTILITY_DEPTH && static_eval + FUTILITY_MARGIN[depth] <= alpha) return PRUNE_FUTILE_MOVE;
  return KEEP_MOVE;
}

// How many plies a late quiet move's first, null-window search gives up:
// more in a node whose score falls, less for a move of good history.
static inline int ReduceQuietMove(int depth, int legal, bool pv_node, bool improving, int history) {
  int r = LateMoveReduction(depth, legal, pv_node);
  if (r > 0) r += !improving - history / HISTORY_PER_REDUCTION;
  if (r > depth - 2) r = depth - 2;
  return r < 0 ? 0 : r;
}

// The steps' worth is the Elo their test in self-play measured (see
// docs/search-log.md; "not measured alone" where the step came with the
// first form of the search).
static int Search(int depth, int alpha, int beta, bool allow_null) {
  const bool pv_node = beta - alpha > 1;
  pv_length[ply] = ply;

  // Step 1. Draws by rule, and mate distance: no line from here can beat a
  // mate already found nearer the root (not measured alone).
  if (ply > 0) {
    if (IsDrawByRule()) return IsMatedAtFiftyMoves() ? ply - MATE_SCORE : 0;
    if (alpha < ply - MATE_SCORE) alpha = ply - MATE_SCORE;
    if (beta > MATE_SCORE - ply - 1) beta = MATE_SCORE - ply - 1;
    if (alpha >= beta) return alpha;
  }
  if (ply >= LAST_PLY) return StaticEval();

  // Step 2. Check extension, and the horizon: the capture search with its
  // quiet checks (not measured alone).
  const bool in_check = InCheck(side);
  if (in_check) ++depth;
  if (depth <= 0) return Quiesce(alpha, beta, true);
  CountNode();

  // Step 3. The table: a bound that settles the node ends it, outside the
  // principal variation (not measured alone; the capture search's probes
  // and stores +15.6 [-22.3, +54.0], 200 games at 2+0.02).
  const TableHint table = ProbeTable(depth, alpha, beta, pv_node);
  if (table.settles) return table.score;

  // Step 4. The static score, and whether it improves on the side's own
  // previous node (the improving flag in the static cut, late-move pruning
  // and reductions: +13.9 [-16.0, +44.0], 300 games at 2+0.02).
  const int static_eval = in_check ? -INFINITE_SCORE : table.eval != NO_TABLE_EVAL ? table.eval : StaticEval();
  this_thread.eval_at[ply] = in_check ? NO_TABLE_EVAL : static_eval;
  const bool improving = NodeImproves(this_thread.eval_at, ply);
  // Nothing is pruned in the principal variation, in check, in a search
  // that must not miss a mate, or where a mate is the bound to beat.
  const bool may_prune = pruning && !pv_node && !in_check;
  const bool node_prunable = may_prune && std::abs(beta) < MATE_BOUND;

  if (node_prunable) {
    // Step 5. Static cut: a static score above beta by a margin a ply
    // (not measured alone; a margin of 80 was -15.6 [-41.2, +9.8]).
    if (depth <= STATIC_CUT_DEPTH && static_eval - STATIC_CUT_MARGIN * depth + IMPROVING_CUT_BONUS * improving >= beta)
      return static_eval;
    // Step 6. Null move: a pass that still holds beta (not measured alone;
    // two stronger forms were -24.6 and -4.2).
    if (allow_null && depth >= NULL_MOVE_MIN_DEPTH && static_eval >= beta && HasPieces(side) &&
        NullMoveRefutes(depth, beta))
      return beta;
    // Step 7. Razoring: far below alpha near the horizon, the capture
    // search decides (not measured alone; a margin of 300 was -19.1).
    if (depth <= RAZOR_DEPTH && static_eval + RAZOR_MARGIN * depth <= alpha) {
      int score = Quiesce(alpha, alpha + 1, true);
      if (score <= alpha) return score;
    }
    // Step 8. ProbCut: a capture that beats beta by a margin in a shallow
    // search (+15.2 [-23.0, +53.8], 160 games at 3+0.03).
    int score;
    if (depth >= PROBCUT_MIN_DEPTH && ProbCutRefutes(depth, beta, static_eval, table, &score)) return score;
  }

  // Step 9. The moves, by the picker's stages (the history lasting the game:
  // +35.9 [+0.3, +72.2], 204 games at 3+0.03).
  GenerateMoves();
  if (ply == 0 && root_filter_on) FilterRootMoves();
  const MoveContext context = ContextHere();
  MovePicker picker;
  StartMainPicker(&picker, table.move, context);
  const int original_alpha = alpha;
  const bool at_root = ply == 0;
  int best_score = -INFINITE_SCORE;
  Move best_move = NO_MOVE;
  int legal = 0;
  Move quiets[QUIETS_KEPT];
  int quiet_count = 0;
  for (Move move; (move = NextMove(&picker)).id != 0;) {
    const bool quiet = IsQuiet(move);
    // Once a move has kept the node from a mate, the rest may be pruned.
    const bool move_prunable = may_prune && legal > 0 && best_score > -MATE_BOUND;

    // Step 10. Late-move pruning and futility of quiet moves, before the
    // move is made where it surely gives no check (late-move pruning to
    // depth 6: +13.0 [-29.9, +56.4], 160 games; pruning before the make:
    // +8.1 [-22.1, +38.4], 300 games, both at 3+0.03; futility not
    // measured alone).
    QuietPruning pruned = KEEP_MOVE;
    if (move_prunable && quiet) pruned = PruneQuietMove(depth, improving, quiet_count, static_eval, alpha);
    if (pruned != KEEP_MOVE && !MightGiveCheck(move)) {
      if (pruned == PRUNE_FUTILE_MOVE && quiet_count < QUIETS_KEPT) quiets[quiet_count++] = move;
      continue;
    }
    // Step 11. Exchange pruning: a capture that loses too much by the
    // exchange count near the horizon, unless it gives check (+5.8 [-22.8,
    // +34.5], 300 games at 2+0.02). The count reads the board before the
    // move.
    const bool loses_exchange = move_prunable && depth <= SEE_PRUNE_DEPTH && picker.stage == STAGE_BAD_CAPTURES &&
                                CaptureLosesTooMuch(move, depth);
    // The root's counts of each move's nodes, for the clock.
    const int nodes_before = at_root ? nodes + qnodes : 0;
    if (!MakeLineMove(move)) continue;
    ++legal;
    if (ply == 1 && report_root_moves) NoteRootMove(move);
    // A check is never pruned: the short mates are made of them. Steps 10
    // and 11 for the moves that might have given check and did not.
    const bool gives_check = InCheck(side);
    if (!gives_check && (loses_exchange || pruned != KEEP_MOVE)) {
      TakeBack();
      if (pruned == PRUNE_FUTILE_MOVE && quiet_count < QUIETS_KEPT) quiets[quiet_count++] = move;
      continue;
    }

    // Step 12. Principal variation search with late-move reductions of
    // quiet moves by depth, move number, improving and history (not
    // measured alone; reducing from the second move -4.0, losing captures
    // too -14.2).
    int score;
    if (legal == 1) {
      score = -Search(depth - 1, -beta, -alpha, true);
    } else {
      int r = 0;
      if (pruning && !in_check && !gives_check && picker.stage == STAGE_QUIET_MOVES)
        r = ReduceQuietMove(depth, legal, pv_node, improving, picker.history);
      score = -Search(depth - 1 - r, -alpha - 1, -alpha, true);
      if (score > alpha && r > 0) score = -Search(depth - 1, -alpha - 1, -alpha, true);
      if (score > alpha && score < beta) score = -Search(depth - 1, -beta, -alpha, true);
    }
    TakeBack();
    if (at_root) CountRootMoveNodes(move, nodes + qnodes - nodes_before);

    // Step 13. The best move so far; a quiet move that refutes the node
    // becomes a killer and the countermove, and gains history over the
    // quiet moves tried before it.
    if (score > best_score) {
      best_score = score;
      if (score > alpha) {
        alpha = score;
        best_move = move;
        UpdateLine(move);
        if (score >= beta) {
          if (quiet) RewardQuietMove(context, ply, depth, move, quiets, quiet_count);
          break;
        }
      }
    }
    if (quiet && quiet_count < QUIETS_KEPT) quiets[quiet_count++] = move;
  }

  // Step 14. Mate or stalemate, and the table's store.
  if (legal == 0) return in_check ? ply - MATE_SCORE : 0;
  // A root searched without some of its moves has no score of its own.
  if (ply == 0 && root_filter_on) return best_score;
  int bound = best_score >= beta ? BOUND_LOWER : alpha > original_alpha ? BOUND_EXACT : BOUND_UPPER;
  StoreDeep(board_key, depth, bound, ScoreToTable(best_score), best_move, in_check ? NO_TABLE_EVAL : static_eval);
  return best_score;
}

int TournamentRoot(int depth, int alpha, int beta) {
  PrepareRoot();
  return Search(depth, alpha, beta, false);
}

// Iterations after the first few start with a window this wide around the
// last score, widened by this factor on each failure.
static constexpr int ASPIRATION_FIRST_DEPTH = 5;
static constexpr int ASPIRATION_WINDOW = 30;
static constexpr int ASPIRATION_GROWTH = 2;

int AspirationSearch(int depth, int last_score) {
  if (depth < ASPIRATION_FIRST_DEPTH) return TournamentRoot(depth, -INFINITE_SCORE, INFINITE_SCORE);
  int window = ASPIRATION_WINDOW;
  int alpha = last_score - window;
  int beta = last_score + window;
  for (;;) {
    if (alpha < -INFINITE_SCORE) alpha = -INFINITE_SCORE;
    if (beta > INFINITE_SCORE) beta = INFINITE_SCORE;
    int score = TournamentRoot(depth, alpha, beta);
    window *= ASPIRATION_GROWTH;
    if (score <= alpha && alpha > -INFINITE_SCORE) {
      alpha = score - window;
    } else if (score >= beta && beta < INFINITE_SCORE) {
      beta = score + window;
    } else {
      return score;
    }
  }
}

Move TournamentTableMove() {
  DeepEntry entry;
  if (!ProbeDeep(board_key, &entry) || entry.move == 0) return NO_MOVE;
  GenerateMoves();
  for (int i = ply_first[ply]; i < ply_end[ply]; ++i)
    if (MoveCode(move_list[i].move) == entry.move) return move_list[i].move;
  return NO_MOVE;
}

int CaptureSearch(int alpha, int beta) {
  PrepareRoot();
  return Quiesce(alpha, beta, false);
}

bool ProbCutRefutesHere(int depth, int beta, int* score) {
  const TableHint table = ProbeTable(depth, beta - 1, beta, false);
  PrepareRoot();
  return ProbCutRefutes(depth, beta, StaticEval(), table, score);
}

int CaptureSearchScore() { return CaptureSearch(-INFINITE_SCORE, INFINITE_SCORE); }
