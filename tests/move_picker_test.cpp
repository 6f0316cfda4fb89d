// The tournament search's move picker: every generated move exactly once,
// the stages in their order and each stage's moves named right, the
// capture pickers stopping before the losing captures. Pruning and
// reductions read these stages, so a move in the wrong one is pruned or
// reduced by the wrong rule.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "board/board.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/see.h"
#include "engine_setup.h"
#include "search/deeptable.h"
#include "search/history.h"
#include "search/movepicker.h"
#include "search/tsearch.h"

namespace {

struct Picked {
  Move move;
  PickStage stage;
  int history;
};

std::vector<Picked> PickAll(MovePicker* picker) {
  std::vector<Picked> out;
  for (Move m; (m = NextMove(picker)).id != 0;) out.push_back({m, picker->stage, picker->history});
  return out;
}

Move Generated(const char* text) {
  for (int i = ply_first[ply]; i < ply_end[ply]; ++i)
    if (std::string(MoveToText(move_list[i].move)) == text) return move_list[i].move;
  return NO_MOVE;
}

bool WinsOrHolds(Move m) {
  int victim = (m.bits & MOVE_EN_PASSANT) ? static_cast<int>(PAWN) : board[m.to].piece;
  return exchange_value[victim] >= exchange_value[board[m.from].piece] || StaticExchange(m) >= 0;
}

}  // namespace

TEST(MovePicker, HandsOutEveryMoveOnceByNamedStages) {
  InitEngineForTests();
  ClearMoveHistory();
  // Kiwipete, with a promotion of each kind for white added on b7.
  LoadFenText("r3k2r/pPppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/1PPBBPPP/R3K2R w KQkq - 0 1");
  ply = 0;
  GenerateMoves();
  const Move table_move = Generated("e1g1");
  const Move killer_a = Generated("a1b1");
  const Move killer_b = Generated("d2h6");
  ASSERT_NE(table_move.id, 0u);
  ASSERT_NE(killer_a.id, 0u);
  ASSERT_NE(killer_b.id, 0u);
  RecordKiller(0, killer_b);
  RecordKiller(0, killer_a);
  std::multiset<uint32_t> generated;
  for (int i = ply_first[0]; i < ply_end[0]; ++i) generated.insert(move_list[i].move.id);

  MovePicker picker;
  const MoveContext context = LineContext();
  StartMainPicker(&picker, MoveCode(table_move), context);
  const std::vector<Picked> picked = PickAll(&picker);
  std::multiset<uint32_t> seen;
  for (const Picked& p : picked) seen.insert(p.move.id);
  EXPECT_EQ(seen, generated);

  ASSERT_FALSE(picked.empty());
  EXPECT_EQ(picked[0].move.id, table_move.id);
  EXPECT_EQ(picked[0].stage, STAGE_TABLE_MOVE);
  std::map<PickStage, int> counts;
  for (size_t k = 0; k < picked.size(); ++k) {
    const Picked& p = picked[k];
    ++counts[p.stage];
    if (k > 0) {
      EXPECT_GE(p.stage, picked[k - 1].stage) << MoveToText(p.move);
    }
    const bool quiet = (p.move.bits & (MOVE_CAPTURE | MOVE_PROMOTION)) == 0;
    switch (p.stage) {
      case STAGE_TABLE_MOVE:
        EXPECT_EQ(p.move.id, table_move.id);
        break;
      case STAGE_GOOD_CAPTURES:
        EXPECT_FALSE(quiet) << MoveToText(p.move);
        if (p.move.bits & MOVE_PROMOTION) {
          EXPECT_EQ(p.move.promote, QUEEN) << MoveToText(p.move);
        }
        EXPECT_TRUE((p.move.bits & MOVE_PROMOTION) || WinsOrHolds(p.move)) << MoveToText(p.move);
        break;
      case STAGE_KILLERS:
        EXPECT_TRUE(p.move.id == killer_a.id || p.move.id == killer_b.id) << MoveToText(p.move);
        break;
      case STAGE_COUNTERMOVE:
        ADD_FAILURE() << "no countermove was stored: " << MoveToText(p.move);
        break;
      case STAGE_QUIET_MOVES:
        EXPECT_TRUE(quiet) << MoveToText(p.move);
        EXPECT_EQ(p.history, QuietMoveScore(context, p.move)) << MoveToText(p.move);
        break;
      case STAGE_BAD_CAPTURES:
        EXPECT_FALSE(quiet) << MoveToText(p.move);
        EXPECT_TRUE(((p.move.bits & MOVE_PROMOTION) && p.move.promote != QUEEN) || !WinsOrHolds(p.move))
            << MoveToText(p.move);
        break;
    }
  }
  EXPECT_EQ(counts[STAGE_KILLERS], 2);
  EXPECT_GT(counts[STAGE_GOOD_CAPTURES], 0);
  EXPECT_GT(counts[STAGE_BAD_CAPTURES], 0);  // the underpromotions at least
  EXPECT_GT(counts[STAGE_QUIET_MOVES], 20);

  // The captures alone: the capture search and ProbCut stop before the
  // losing ones, the capture search in check takes them all.
  GenerateCaptures();
  std::set<uint32_t> good;
  int captures = 0;
  for (int i = ply_first[0]; i < ply_end[0]; ++i) {
    Move m = move_list[i].move;
    ++captures;
    if ((m.bits & MOVE_PROMOTION) ? m.promote == QUEEN : WinsOrHolds(m)) good.insert(m.id);
  }
  for (int kind = 0; kind < 3; ++kind) {
    GenerateCaptures();
    if (kind == 0) StartCapturePicker(&picker, 0, context, false);
    if (kind == 1) StartProbCutPicker(&picker, 0, context);
    if (kind == 2) StartCapturePicker(&picker, 0, context, true);
    std::set<uint32_t> got;
    for (const Picked& p : PickAll(&picker)) got.insert(p.move.id);
    if (kind < 2) {
      EXPECT_EQ(got, good) << "picker " << kind;
    } else {
      EXPECT_EQ(static_cast<int>(got.size()), captures);
    }
  }
}
