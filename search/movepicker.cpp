/*
 * Scores a node's generated moves once, then hands them out by selection, one swap at most per
 * call, reading each move's stage back from its score. The scores sit in the current ply's slots
 * of move_list and a picker holds only indices into them, so the moves must be generated first and
 * the slots left alone between picks. Captures are scored from the board as it stands, so a picker
 * starts before any of the node's moves is made.
 */
#include "search/movepicker.h"

#include "board/board.h"
#include "board/see.h"
#include "search/deeptable.h"

// The stages are bands of one ordering score, highest first, so that one
// pass that picks the highest left hands out the stages in order and each
// stage's moves best first.
static constexpr int ORDER_TABLE_MOVE = 1 << 30;
static constexpr int ORDER_GOOD_CAPTURE = 1 << 28;
// The killers and the countermove are single values one step apart, so StageOf tells them by
// equality.
static constexpr int ORDER_KILLER_FIRST = (1 << 27) + 1;
static constexpr int ORDER_KILLER_SECOND = 1 << 27;
static constexpr int ORDER_COUNTERMOVE = (1 << 27) - 1;
static constexpr int ORDER_BAD_CAPTURE = -(1 << 28);
// A quiet move's history lies well inside these bounds; a capture's order
// within its band well inside half a band.
static constexpr int ORDER_QUIET_CEILING = ORDER_COUNTERMOVE;
static constexpr int ORDER_BAD_CEILING = ORDER_BAD_CAPTURE / 2;

static inline bool IsQuietMove(Move move) { return (move.bits & (MOVE_CAPTURE | MOVE_PROMOTION)) == 0; }

// An en passant capture lands on an empty square, so its victim cannot be read from the board.
static inline int VictimOf(Move move) {
  return (move.bits & MOVE_EN_PASSANT) ? static_cast<int>(PAWN) : board[move.to].piece;
}

static int CaptureOrder(Move move) {
  int victim = VictimOf(move);
  int attacker = board[move.from].piece;
  int order = exchange_value[victim] * 8 - attacker;
  if (move.bits & MOVE_PROMOTION) {
    // An underpromotion joins the bad band whatever it captures, without running the exchange.
    if (move.promote != QUEEN) return ORDER_BAD_CAPTURE + order;
    order += exchange_value[QUEEN];
  }
  // Taking a piece worth at least the attacker loses nothing even if recaptured, so the exchange
  // runs only for the rest.
  bool wins = exchange_value[victim] >= exchange_value[attacker] || StaticExchange(move) >= 0;
  return (wins ? ORDER_GOOD_CAPTURE : ORDER_BAD_CAPTURE) + order;
}

static void ScoreMoves(uint16_t table_move, const MoveContext& context) {
  const Move killer0 = KillerMove(ply, 0);
  const Move killer1 = KillerMove(ply, 1);
  const Move counter = CounterMove(context);
  for (int i = ply_first[ply]; i < ply_end[ply]; ++i) {
    Move move = move_list[i].move;
    int order;
    // Tested first, so a table move that is also a capture or a killer gets this score alone; 0
    // means no table move.
    if (table_move != 0 && MoveCode(move) == table_move)
      order = ORDER_TABLE_MOVE;
    else if (!IsQuietMove(move))
      order = CaptureOrder(move);
    else if (move.id == killer0.id)
      order = ORDER_KILLER_FIRST;
    else if (move.id == killer1.id)
      order = ORDER_KILLER_SECOND;
    else if (move.id == counter.id)
      order = ORDER_COUNTERMOVE;
    else
      order = QuietMoveScore(context, move);
    move_list[i].score = order;
  }
}

static PickStage StageOf(int order) {
  // The table move's score would also pass the good capture test below, so it is compared first.
  if (order == ORDER_TABLE_MOVE) return STAGE_TABLE_MOVE;
  if (order >= ORDER_GOOD_CAPTURE) return STAGE_GOOD_CAPTURES;
  if (order == ORDER_KILLER_FIRST || order == ORDER_KILLER_SECOND) return STAGE_KILLERS;
  if (order == ORDER_COUNTERMOVE) return STAGE_COUNTERMOVE;
  // A history of -500 is far above -(1 << 27) and stays quiet; bad captures lie near -(1 << 28).
  if (order > ORDER_BAD_CEILING && order < ORDER_QUIET_CEILING) return STAGE_QUIET_MOVES;
  return STAGE_BAD_CAPTURES;
}

static void Start(MovePicker* picker, uint16_t table_move, const MoveContext& context, bool good_only) {
  ScoreMoves(table_move, context);
  picker->next = ply_first[ply];
  picker->end = ply_end[ply];
  picker->good_only = good_only;
  picker->stage = STAGE_TABLE_MOVE;
  picker->history = 0;
}

void StartMainPicker(MovePicker* picker, uint16_t table_move, const MoveContext& context) {
  Start(picker, table_move, context, false);
}

void StartCapturePicker(MovePicker* picker, uint16_t table_move, const MoveContext& context, bool in_check) {
  Start(picker, table_move, context, !in_check);
}

void StartProbCutPicker(MovePicker* picker, uint16_t table_move, const MoveContext& context) {
  Start(picker, table_move, context, true);
}

Move NextMove(MovePicker* picker) {
  const int i = picker->next;
  if (i >= picker->end) return NO_MOVE;
  int best = i;
  for (int j = i + 1; j < picker->end; ++j)
    if (move_list[j].score > move_list[best].score) best = j;
  if (best != i) {
    ScoredMove tmp = move_list[i];
    move_list[i] = move_list[best];
    move_list[best] = tmp;
  }
  const int order = move_list[i].score;
  picker->stage = StageOf(order);
  // The highest left is a bad capture: only bad captures are left.
  if (picker->good_only && picker->stage == STAGE_BAD_CAPTURES) {
    // Later calls then return at once instead of scanning the bad captures again.
    picker->next = picker->end;
    return NO_MOVE;
  }
  picker->history = picker->stage == STAGE_QUIET_MOVES ? order : 0;
  picker->next = i + 1;
  return move_list[i].move;
}
