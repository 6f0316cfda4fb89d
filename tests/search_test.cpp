// The recursive search: mate distances, draws, ordering, the table and the
// clock's non-local exit.
#include <gtest/gtest.h>

#include <cstring>

#include "board/attack.h"
#include "board/board.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "engine_setup.h"
#include "eval/eval.h"
#include "platform/clock.h"
#include "search/driver.h"
#include "search/search.h"
#include "search/ttable.h"

// Direct calls have no driver to return to: give them a budget they never
// reach, so the clock poll never unwinds.
static void UnlimitedClock() {
  start_time = CurrentTimeMs();
  stop_time = start_time + 1000000000u;
}

// Runs one iteration the way the driver does, on a cleared search state.
static int SearchAt(int depth) {
  UnlimitedClock();
  ResetSearchState();
  follow_pv = 1;
  return AlphaBeta(depth, -INFINITE_SCORE, INFINITE_SCORE);
}

static void Play(const char* text) {
  Move m = MatchMoveText(text);
  ASSERT_NE(m.id, 0u) << text;
  ASSERT_EQ(MakeMove(m), 1) << text;
  ply = 0;
}

TEST(AlphaBeta, MateScoresCountTheDistance) {
  InitEngineForTests();
  UnlimitedClock();
  struct Case {
    const char* fen;
    int depth;
    int score;
    const char* first;
  };
  const Case cases[] = {
      // back-rank mate in one: the mated side is at ply 1
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 2, MATE_SCORE - 1, "a1a8"},
      // rook ladder, mate in two: the mated side is at ply 3
      {"7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", 4, MATE_SCORE - 3, nullptr},
      // the side to move is mated already
      {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 1, -MATE_SCORE, nullptr},
  };
  for (const Case& c : cases) {
    LoadFenText(c.fen);
    EXPECT_EQ(SearchAt(c.depth), c.score) << c.fen;
    if (c.first) { EXPECT_STREQ(MoveToText(pv[0][0]), c.first) << c.fen; }
  }
}

TEST(AlphaBeta, StalemateAndMissingKingScoreZero) {
  InitEngineForTests();
  UnlimitedClock();
  LoadFenText("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
  EXPECT_EQ(SearchAt(2), 0);
  EXPECT_EQ(pv[0][0].id, 0u);
  // no black king and no black move
  LoadFenText("8/8/8/8/8/8/8/K7 b - - 0 1");
  EXPECT_EQ(SearchAt(3), 0);
}

// Below the root a position seen once before is already a draw: the side
// that could avoid it would not repeat it, the other may repeat it again.
TEST(AlphaBeta, RepetitionBelowTheRootIsADraw) {
  struct Case {
    int cycles;  // knight tours out and back before the last three moves
    const char* why;
  };
  const Case cases[] = {{0, "initial position seen once before"},
                        {1, "initial position seen twice before"}};
  for (const Case& c : cases) {
    InitEngineForTests();
    UnlimitedClock();
    for (int i = 0; i < c.cycles; ++i)
      for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8"}) Play(m);
    for (const char* m : {"g1f3", "g8f6", "f3g1"}) Play(m);
    ASSERT_GE(fifty, 3) << c.why;
    // At the root the position is searched as usual...
    nodes = 0;
    EXPECT_NE(SearchAt(1), 0) << c.why;
    EXPECT_GT(nodes, 1) << c.why;
    // ...one ply down, Nf6-g8 repeats the initial position: 0 at once.
    ASSERT_EQ(MakeMove(MatchMoveText("f6g8")), 1) << c.why;
    EXPECT_EQ(RepetitionCount(), c.cycles + 1) << c.why;
    ply = 1;
    nodes = 0;
    EXPECT_EQ(AlphaBeta(3, -INFINITE_SCORE, INFINITE_SCORE), 0) << c.why;
    EXPECT_EQ(nodes, 1) << c.why;
  }
}

TEST(AlphaBeta, FiftyMoveNodeScoresZeroUnlessItFailsHigh) {
  InitEngineForTests();
  UnlimitedClock();
  // White is a queen up; with the clock at 100 the node is a draw.
  LoadFenText("4k3/8/8/8/8/8/8/3QK3 w - - 100 80");
  ply = 0;
  follow_pv = 0;
  std::memset(pv, 0, sizeof pv);
  EXPECT_EQ(AlphaBeta(1, -INFINITE_SCORE, INFINITE_SCORE), 0);
  // A window the queen's side already beats: the cut-off is returned.
  EXPECT_EQ(AlphaBeta(1, -INFINITE_SCORE, 100), 100);
}

TEST(Quiescence, ZeroBudgetReturnsTheRawEvaluation) {
  InitEngineForTests();
  UnlimitedClock();
  LoadFenText("4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
  int eval = Evaluate();
  ply = 0;
  EXPECT_EQ(Quiescence(-10, 10, 0), eval);
  EXPECT_GT(eval, 10);
}

TEST(PickNextMove, HighestFirstTiesInListOrderFloorKeepsSlot) {
  InitEngineForTests();
  UnlimitedClock();
  ply = 0;
  ply_first[0] = 0;
  ply_end[0] = 4;
  const int scores[] = {5, 9, 9, 1};
  for (int i = 0; i < 4; ++i) {
    move_list[i].move = MakeMoveId(i, i + 8, 0, 0);
    move_list[i].score = scores[i];
  }
  PickNextMove(0);
  EXPECT_EQ(move_list[0].move.from, 1);  // the earlier of the two nines
  EXPECT_EQ(move_list[1].move.from, 0);  // exchanged, not shifted
  PickNextMove(1);
  EXPECT_EQ(move_list[1].move.from, 2);

  const int low[] = {-20000, -30000, -20000, -25000};
  for (int i = 0; i < 4; ++i) {
    move_list[i].move = MakeMoveId(i, i + 8, 0, 0);
    move_list[i].score = low[i];
  }
  for (int i = 0; i < 4; ++i) {
    PickNextMove(i);
    EXPECT_EQ(move_list[i].move.from, i);
  }
}

TEST(AlphaBeta, PreviousLineIsSearchedFirst) {
  InitEngineForTests();
  UnlimitedClock();
  LoadBenchPosition();
  ResetSearchState();
  Move quiet = MatchMoveText("a2a3");  // a quiet move scored 0, behind every capture
  pv[0][0] = quiet;
  ply = 0;
  follow_pv = 1;
  AlphaBeta(1, -INFINITE_SCORE, INFINITE_SCORE);
  // The root's first slot is the first move searched.
  EXPECT_EQ(move_list[ply_first[0]].move.id, quiet.id);
  EXPECT_EQ(move_list[ply_first[0]].score, PV_BONUS);
}

TEST(HorizonNode, StoresItsResultForTheNextVisit) {
  InitEngineForTests();
  UnlimitedClock();
  LoadBenchPosition();
  ClearTableStats();
  ply = 0;
  int first = AlphaBeta(0, -INFINITE_SCORE, INFINITE_SCORE);
  EXPECT_EQ(TTableMisses, 1);
  EXPECT_GT(qnodes, 0);
  int before = qnodes;
  int second = AlphaBeta(0, -INFINITE_SCORE, INFINITE_SCORE);
  EXPECT_EQ(second, first);
  EXPECT_EQ(TTableHits, 1);
  EXPECT_EQ(qnodes, before);  // a hit searches nothing
  EXPECT_EQ(TTablePeeks, TTableHits + TTableMisses);
}

TEST(HorizonNode, StandPatAtBetaStoresBeta) {
  InitEngineForTests();
  UnlimitedClock();
  LoadFenText("4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
  ply = 0;
  EXPECT_EQ(AlphaBeta(0, -50, 50), 50);
  // The fail-high is a lower bound: it answers a window it still beats...
  EXPECT_EQ(ProbeTable(board_key, hply, -30, 40), 40);
  // ...but not one whose beta lies above it.
  EXPECT_EQ(ProbeTable(board_key, hply, -30, 5000), TT_NO_SCORE);
}

// What the horizon node stores, read from the table itself: a fail-high is a
// lower bound at beta, a raised alpha the exact value, an unraised alpha an
// upper bound at alpha.
TEST(HorizonNode, StoresTheBoundKindOfItsResult) {
  struct Case {
    const char* fen;
    int alpha, beta;
    int kind, score;  // score: the bound a non-exact result is held at
    const char* why;
  };
  const char* queen_up = "4k3/8/8/8/8/8/8/3QK3 w - - 0 1";
  // White to move can take the rook: a capture lifts the score above the
  // stand-pat value.
  const char* rook_hangs = "4k3/8/8/3r4/8/8/8/3QK3 w - - 0 1";
  const Case cases[] = {
      {queen_up, -50, 50, BOUND_LOWER, 50, "stand pat at or above beta"},
      {queen_up, 5000, 6000, BOUND_UPPER, 5000, "nothing reaches alpha"},
      {rook_hangs, -5000, 5000, BOUND_EXACT, 0, "a capture raises alpha inside the window"},
      {rook_hangs, -5000, 1, BOUND_LOWER, 1, "the capture fails high"},
  };
  for (const Case& c : cases) {
    InitEngineForTests();
    UnlimitedClock();
    LoadFenText(c.fen);
    ply = 0;
    int result = AlphaBeta(0, c.alpha, c.beta);
    const TTEntry& e = tt_base[SlotIndex(board_key)];
    ASSERT_EQ(e.key, board_key) << c.why;
    EXPECT_EQ(e.hply, hply) << c.why;
    EXPECT_EQ(e.kind, c.kind) << c.why;
    EXPECT_EQ(e.score, result) << c.why;
    if (c.kind == BOUND_EXACT) {
      EXPECT_GT(result, c.alpha) << c.why;
      EXPECT_LT(result, c.beta) << c.why;
    } else {
      EXPECT_EQ(result, c.score) << c.why;
    }
  }
}

// The position and every counter of the game come back exactly, after a
// search that finishes and after one the clock stops.
TEST(SearchBestMove, RestoresThePosition) {
  InitEngineForTests();
  UnlimitedClock();
  LoadBenchPosition();
  BoardSquare saved[SQUARE_COUNT];
  std::memcpy(saved, board, sizeof board);
  const uint64_t key = board_key;
  const int saved_hply = hply;
  const int saved_fifty = fifty;
  const int saved_side = side;

  for (int limit : {DEFAULT_TIME_LIMIT_MS, 30}) {
    max_depth = limit == DEFAULT_TIME_LIMIT_MS ? 3 : 20;
    time_limit_ms = limit;
    testing::internal::CaptureStdout();
    SearchBestMove(OUTPUT_XBOARD);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::memcmp(saved, board, sizeof board), 0) << limit;
    EXPECT_EQ(board_key, key);
    EXPECT_EQ(hply, saved_hply);
    EXPECT_EQ(fifty, saved_fifty);
    EXPECT_EQ(side, saved_side);
    EXPECT_EQ(ply, 0);
    EXPECT_NE(pv[0][0].id, 0u);
    EXPECT_EQ(IsLegalMove(pv[0][0]), 1);
  }
  EXPECT_EQ(search_aborted, 1);
}
