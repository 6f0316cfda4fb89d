// The tournament search (its signature is with the classical one's in
// search_signature_test.cpp): tactics it must solve at a fixed depth, draws
// by rule inside the tree, mates and bounds through the table, the
// aspiration loop, reductions and killers, the time-out's unwinding of
// passed turns, the exchange evaluator, the depth table and the clock plan.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "board/attack.h"
#include "board/board.h"
#include "board/keys.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/see.h"
#include "engine_setup.h"
#include "eval/eval.h"
#include "eval/teval.h"
#include "position_helpers.h"
#include "search/deeptable.h"
#include "search/driver.h"
#include "search/newgame.h"
#include "search/search.h"
#include "search/timeplan.h"
#include "search/tsearch.h"
#include "search/history.h"
#include "frontend/timecontrol.h"
#include "platform/clock.h"
#include "search/ttable.h"
#include "transcript.h"

static const char TOURNAMENT_INI[] = "#SEARCH_MODE tournament\n";

// Without the key, with the classical name or with a value it does not know,
// the engine keeps the classical search (and says so for the unknown value).
TEST(TournamentSearch, ChosenOnlyByItsKey) {
  struct Case {
    const char* ini;
    bool classical;
    bool complaint;
  };
  const Case cases[] = {
      {"#TRANSPOSITION_TABLE_MEMORY_MB 4\n", true, false},
      {"#SEARCH_MODE classic\n", true, false},
      {"#SEARCH_MODE fastest\n", true, true},
      {"#SEARCH_MODE tournament\n", false, false},
  };
  for (const Case& c : cases) {
    RunResult run = RunProgram("on\noff\nexit\n", {{"varnholt_5_00.ini", c.ini}}, 120);
    ASSERT_EQ(run.exit_code, 0) << c.ini;
    EXPECT_EQ(run.output.find("Total ABnodes: 86395,") != std::string::npos, c.classical) << c.ini;
    EXPECT_EQ(run.output.find("Unknown SEARCH_MODE fastest - using the classic search.\n") != std::string::npos,
              c.complaint)
        << c.ini;
  }
}

struct Outcome {
  Move move;
  int score;
};

// A fixed-depth tournament search of `fen` through the driver, as xboard
// would run it; the score is the last thinking line's, in xboard's units:
// centipawns, and a mate in N moves as XBOARD_MATE + N.
constexpr int XBOARD_MATE = 100000;

static Outcome Think(const char* fen, int depth) {
  ReadyTournamentSearchToDepth(fen, depth);
  std::string out = Captured([] { SearchBestMove(OUTPUT_XBOARD); });
  Outcome o{pv[0][0], 0};
  std::istringstream lines(out);
  std::string line;
  int last_depth = 0;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    int d, score;
    if (words >> d >> score) {
      last_depth = d;
      o.score = score;
    }
  }
  EXPECT_EQ(last_depth, depth) << fen;
  return o;
}

TEST(TournamentSearch, SolvesTactics) {
  struct Case {
    const char* fen;
    int depth;
    const char* move;
    int min_score;
    int max_score;
  };
  const Case cases[] = {
      // mate in two, rook ladder: mated at ply 3
      {"7k/8/8/8/8/8/R7/1R4K1 w - - 0 30", 6, "b1b7", XBOARD_MATE + 2, XBOARD_MATE + 2},
      // mate in two with king and rook: Rb1 Kd8 Rb8
      {"2k5/8/3K4/8/8/8/8/7R w - - 0 30", 6, "h1b1", XBOARD_MATE + 2, XBOARD_MATE + 2},
      // mate in three for black: Bc5+ Kxc5 Qb6+ Kd5 Qd6
      {"r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 30", 8, "f8c5", XBOARD_MATE + 3,
       XBOARD_MATE + 3},
      // a knight fork wins the rook
      {"r3k3/8/8/1N6/8/8/8/4K3 w - - 0 30", 8, "b5c7", 1, XBOARD_MATE},
      // a pinned knight is won by the pawn (150 points, 187 centipawns)
      {"4k3/8/5p2/4n3/8/3P4/8/4RK2 w - - 0 30", 6, "d3d4", 187, XBOARD_MATE},
  };
  for (const Case& c : cases) {
    Outcome o = Think(c.fen, c.depth);
    EXPECT_STREQ(MoveToText(o.move), c.move) << c.fen;
    EXPECT_GE(o.score, c.min_score) << c.fen;
    EXPECT_LE(o.score, c.max_score) << c.fen;
  }
}

// Bare kings: every iteration is cheap, so the depth the search reaches is
// its ply ceiling, far past the classical search's 32 plies (Think checks
// that the last iteration is the one asked for).
TEST(TournamentSearch, SeesDeeperThanTheClassicalCeiling) {
  Outcome deep = Think("8/6k1/8/8/8/8/1K6/8 w - - 0 1", 100);
  EXPECT_EQ(deep.score, 0);
}

// A queen down, white can only hope for a draw by rule: a position that
// repeats one already played, or the fiftieth move without capture or
// pawn move. The control rows show the same positions without the rule.
TEST(TournamentSearch, DrawsByRuleInsideTheTree) {
  const char* lost = "6k1/8/8/8/8/8/3q4/6K1 w - - 0 30";
  Outcome control = Think(lost, 4);
  EXPECT_LT(control.score, -500);

  Outcome fifty = Think("6k1/8/8/8/8/8/3q4/6K1 w - - 99 30", 4);
  EXPECT_EQ(fifty.score, 0);

  // A mate given with the hundredth half-move is a mate, not a draw; a check
  // that the king escapes at the limit is still the draw.
  Outcome mate = Think("7k/8/6K1/8/8/8/8/R7 w - - 99 80", 12);
  EXPECT_STREQ(MoveToText(mate.move), "a1a8");
  EXPECT_EQ(mate.score, XBOARD_MATE + 1);
  Outcome check = Think("7k/8/8/6K1/8/8/8/R7 w - - 99 80", 6);
  EXPECT_EQ(check.score, 0);

  // Kh1 Kh8 Kg1 Kg8: Kh1 now repeats the position after the first Kh1.
  InitEngineForTests();
  LoadFenText(lost);
  for (const char* m : {"g1h1", "g8h8", "h1g1", "h8g8"}) Play(m);
  search_mode = SEARCH_TOURNAMENT;
  max_depth = 4;
  time_limit_ms = 1000000000;
  time_target_ms = 0;
  std::string out = Captured([] { SearchBestMove(OUTPUT_XBOARD); });
  EXPECT_STREQ(MoveToText(pv[0][0]), "g1h1") << out;
  EXPECT_NE(out.find("\n4 0 "), std::string::npos) << out;

  // The earliest position that can repeat is the one right after the last
  // pawn move: a4 Kh8 Kh1 Kg8, and Kg1 brings it back.
  InitEngineForTests();
  LoadFenText("6k1/8/8/8/8/P7/3q4/6K1 w - - 0 30");
  for (const char* m : {"a3a4", "g8h8", "g1h1", "h8g8"}) Play(m);
  max_depth = 4;
  out = Captured([] { SearchBestMove(OUTPUT_XBOARD); });
  EXPECT_STREQ(MoveToText(pv[0][0]), "h1g1") << out;
  EXPECT_NE(out.find("\n4 0 "), std::string::npos) << out;
}

// The same mate as the engine reports it to a UCI interface.
TEST(TournamentSearch, MateOnTheLastHalfMoveInUci) {
  RunResult run = RunProgram(
      "uci\nsetoption name SearchMode value tournament\nposition fen 7k/8/6K1/8/8/8/8/R7 w - - 99 80\n"
      "go depth 12\nquit\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find(" score mate 1 "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("bestmove a1a8\n"), std::string::npos) << run.output;
}

// Calls of the search's root without the driver: a clock that never runs
// out, no killers or history; the table is left as it is (set-ups keep it
// with SetUpFEN(text, 0)).
static void ReadyForRootSearch() {
  ResetSearchState();
  start_time = CurrentTimeMs();
  stop_time = start_time + 1000000000u;
  PrepareTournamentSearch();
}

// The table keeps a mate as its distance from the position that found it,
// so whichever ply reads it gets the distance from there.
TEST(TournamentSearch, MateScoresCountFromTheReadingNode) {
  // Rook ladder: Rb7 Kg8 Ra8 mate. Its search stores the position after
  // Rb7 at ply 1 and the one after Kg8 at ply 2; read at a root, with a
  // window they decide, they are mate in two plies and mate in one.
  Think("7k/8/8/8/8/8/R7/1R4K1 w - - 0 30", 6);
  SetUpFEN("7k/1R6/8/8/8/8/R7/6K1 b - - 1 30", 0);
  ReadyForRootSearch();
  EXPECT_EQ(TournamentRoot(1, 0, 1), 2 - MATE_SCORE);
  SetUpFEN("6k1/1R6/8/8/8/8/R7/6K1 w - - 2 31", 0);
  ReadyForRootSearch();
  EXPECT_EQ(TournamentRoot(1, 0, 1), MATE_SCORE - 1);

  // A mate recorded for a position that Rxb7 forces (with one rook, so no
  // search this shallow finds a mate of its own) is counted from the root,
  // where Rxb7 is searched first as the only capture and leaves Kg8 as the
  // only reply: mate in five plies after Kg8, or black mated in six after
  // Rxb7, is a mate in seven.
  const char* root = "7k/1p6/8/8/8/8/8/1R4K1 w - - 0 30";
  InitEngineForTests();
  LoadFenText(root);
  ReadyForRootSearch();
  EXPECT_LT(TournamentRoot(3, MATE_SCORE - 8, MATE_SCORE - 7), MATE_SCORE - 8);
  struct Record {
    const char* fen;
    int score;
  };
  const Record records[] = {{"6k1/1R6/8/8/8/8/8/6K1 w - - 0 31", MATE_SCORE - 5},
                            {"7k/1R6/8/8/8/8/8/6K1 b - - 0 30", 6 - MATE_SCORE}};
  for (const Record& r : records) {
    InitEngineForTests();
    LoadFenText(r.fen);
    StoreDeep(board_key, 20, BOUND_EXACT, r.score, NO_MOVE);
    SetUpFEN(root, 0);
    ReadyForRootSearch();
    EXPECT_EQ(TournamentRoot(3, MATE_SCORE - 8, MATE_SCORE - 7), MATE_SCORE - 7) << r.fen;
    EXPECT_STREQ(MoveToText(pv[0][0]), "b1b7") << r.fen;
  }
}

static const char KIWIPETE[] = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 30";

// A search that fails low leaves an upper bound on the position's score in
// the table, one that fails high a lower bound, one inside its window the
// exact score, each with its depth; a later search whose window the bound
// decides is answered at once.
TEST(TournamentSearch, RootResultsEnterTheTableWithTheirBound) {
  const int depth = 5;
  InitEngineForTests();
  LoadFenText(KIWIPETE);
  ReadyForRootSearch();
  const int exact = TournamentRoot(depth, -INFINITE_SCORE, INFINITE_SCORE);
  struct Case {
    int alpha, beta, bound;
  };
  const Case cases[] = {
      {exact + 400, exact + 430, BOUND_UPPER},
      {exact - 430, exact - 400, BOUND_LOWER},
      {-INFINITE_SCORE, INFINITE_SCORE, BOUND_EXACT},
  };
  for (const Case& c : cases) {
    InitEngineForTests();
    LoadFenText(KIWIPETE);
    ReadyForRootSearch();
    int score = TournamentRoot(depth, c.alpha, c.beta);
    DeepEntry e;
    ASSERT_EQ(ProbeDeep(board_key, &e), 1) << c.alpha;
    EXPECT_EQ(DeepBound(e), c.bound) << c.alpha;
    EXPECT_EQ(e.depth, depth) << c.alpha;
    EXPECT_EQ(e.score, score) << c.alpha;
    if (c.bound == BOUND_UPPER) {
      EXPECT_LE(score, c.alpha);
    } else if (c.bound == BOUND_LOWER) {
      EXPECT_GE(score, c.beta);
    } else {
      EXPECT_EQ(score, exact);
    }
    // A null window beyond the bound, at the same depth: one node.
    int probe_alpha = c.bound == BOUND_UPPER ? c.alpha + 100 : c.bound == BOUND_LOWER ? c.beta - 101 : exact;
    nodes = 0;
    EXPECT_EQ(TournamentRoot(depth, probe_alpha, probe_alpha + 1), score) << c.alpha;
    EXPECT_EQ(nodes, 1) << c.alpha;
  }
}

// ProbCut: a capture that wins far more than beta asks in a shallow search
// (a hanging queen) cuts the node; a quiet position has no such capture, a
// capture that loses by the exchange is not even tried, and a pawn won is
// less than the margin, so none of these cuts. Beta is the static score
// (about level before the capture).
TEST(TournamentSearch, ProbCutTakesOnlyCapturesThatWinByTheMargin) {
  struct Case {
    const char* fen;
    bool cuts;
  };
  const Case cases[] = {
      {"r3k3/ppp5/8/8/3q4/8/PPPQ4/4K3 w - - 0 1", true},
      {"rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - 0 1", false},
      {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", false},
      // a pawn won is less than the margin
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", false},
  };
  for (const Case& c : cases) {
    InitEngineForTests();
    LoadFenText(c.fen);
    search_mode = SEARCH_TOURNAMENT;
    ReadyForRootSearch();
    // One ply below the root, as the search runs it.
    MakeLineNullMove();
    MakeLineNullMove();
    int score = 0;
    const int beta = Evaluate();
    EXPECT_EQ(ProbCutRefutesHere(8, beta, &score), c.cuts) << c.fen;
    if (c.cuts) {
      EXPECT_GE(score, beta + 100) << c.fen;  // the margin
    }
    TakeBackNullMove();
    TakeBackNullMove();
    search_mode = SEARCH_CLASSIC;
  }
}

// However far the score has moved from the last iteration's, the window
// widens on the side it fell out of until it holds the score: the iteration
// ends with the score of a search with the full window.
TEST(TournamentSearch, AspirationEndsWithTheFullWindowScore) {
  const char* fens[] = {KIWIPETE, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"};
  const int depth = 6;
  for (const char* fen : fens) {
    InitEngineForTests();
    LoadFenText(fen);
    ReadyForRootSearch();
    const int full = TournamentRoot(depth, -INFINITE_SCORE, INFINITE_SCORE);
    // the score drops by far more than the window from the last one, or
    // rises as far. What the narrow windows left in the table may move the
    // score a little, but never to the edge of a window that missed.
    for (int last : {full + 500, full - 500}) {
      InitEngineForTests();
      LoadFenText(fen);
      ReadyForRootSearch();
      EXPECT_NEAR(AspirationSearch(depth, last), full, 20) << fen << " after " << last;
    }
  }
}

// Late-move pruning tries more quiet moves the further a node is from the
// horizon and more where its score improves, and prunes none past six
// plies from it.
TEST(TournamentSearch, LateMovePruningGrowsWithDepthAndImprovement) {
  for (int depth = 1; depth <= 6; ++depth) {
    EXPECT_GT(LateMovePruningCount(depth, true), LateMovePruningCount(depth, false)) << depth;
    EXPECT_GT(LateMovePruningCount(depth + 1, false), LateMovePruningCount(depth, false)) << depth;
    EXPECT_GT(LateMovePruningCount(depth + 1, true), LateMovePruningCount(depth, true)) << depth;
    EXPECT_LT(LateMovePruningCount(depth, true), NO_LATE_MOVE_LIMIT) << depth;
  }
  EXPECT_GE(LateMovePruningCount(1, false), 2) << "the first quiet moves are always tried";
  for (bool improving : {false, true}) {
    EXPECT_EQ(LateMovePruningCount(7, improving), NO_LATE_MOVE_LIMIT);
    EXPECT_EQ(LateMovePruningCount(40, improving), NO_LATE_MOVE_LIMIT);
  }
}

// The first two legal moves of a node are searched to the full depth,
// whatever the depth; later quiet moves are reduced at depth 3 and more,
// less in the principal variation, and never into the capture search.
TEST(TournamentSearch, LateMoveReductionsSpareTheFirstMoves) {
  for (int depth = 0; depth <= 100; ++depth) {
    for (bool pv_node : {false, true}) {
      EXPECT_EQ(LateMoveReduction(depth, 1, pv_node), 0) << depth;
      EXPECT_EQ(LateMoveReduction(depth, 2, pv_node), 0) << depth;
      for (int move = 3; move <= 100; ++move) {
        int r = LateMoveReduction(depth, move, pv_node);
        ASSERT_GE(r, 0) << depth << " " << move;
        ASSERT_LE(r, std::max(depth - 2, 0)) << depth << " " << move;
        ASSERT_GE(r, LateMoveReduction(depth, move - 1, pv_node)) << depth << " " << move;
        if (pv_node) {
          ASSERT_LE(r, LateMoveReduction(depth, move, false)) << depth << " " << move;
        }
      }
    }
  }
  EXPECT_EQ(LateMoveReduction(2, 40, false), 0);
  EXPECT_GT(LateMoveReduction(3, 3, false), 0);
  EXPECT_GT(LateMoveReduction(12, 30, false), LateMoveReduction(3, 3, false));
}

// A quiet move that refutes a node becomes the first killer of its ply and
// pushes the earlier one to the second slot; the same move again changes
// nothing, and other plies keep theirs.
TEST(TournamentSearch, NewKillerPushesTheEarlierOneDown) {
  InitEngineForTests();
  PrepareTournamentSearch();
  const Move a = MakeMoveId(6, 21, 0, 0);   // g1f3
  const Move b = MakeMoveId(1, 18, 0, 0);   // b1c3
  const Move c = MakeMoveId(5, 26, 0, 0);   // f1c4
  const Move other = MakeMoveId(62, 45, 0, 0);  // g8f6
  RecordKiller(5, other);
  struct Step {
    Move recorded, first, second;
  };
  const Step steps[] = {{a, a, NO_MOVE}, {b, b, a}, {b, b, a}, {c, c, b}, {b, b, c}};
  for (const Step& s : steps) {
    RecordKiller(3, s.recorded);
    EXPECT_EQ(KillerMove(3, 0).id, s.first.id) << MoveToText(s.recorded);
    EXPECT_EQ(KillerMove(3, 1).id, s.second.id) << MoveToText(s.recorded);
  }
  EXPECT_EQ(KillerMove(5, 0).id, other.id);
  EXPECT_EQ(KillerMove(5, 1).id, NO_MOVE.id);
  EXPECT_EQ(KillerMove(4, 0).id, NO_MOVE.id);
  // A new search starts without killers.
  PrepareTournamentSearch();
  EXPECT_EQ(KillerMove(3, 0).id, NO_MOVE.id);
  EXPECT_EQ(KillerMove(3, 1).id, NO_MOVE.id);
}

// A quiet move that refutes a node gains history for its side only and
// becomes the countermove of the move before it; the quiet moves tried
// before it lose as much. Repeated rewards approach the bound, never pass
// it.
TEST(MoveHistory, RewardsTheRefutationAndBlamesTheMovesTriedBeforeIt) {
  InitEngineForTests();
  PrepareTournamentSearch();
  const Move refutation = MakeMoveId(6, 21, 0, 0);  // g1f3
  const Move tried[] = {MakeMoveId(1, 18, 0, 0), MakeMoveId(5, 26, 0, 0)};  // b1c3, f1c4
  const int previous = PieceTo(BLACK, PAWN, 36);  // ...e5
  const MoveContext white = {WHITE, previous};
  const MoveContext black = {BLACK, previous};
  const MoveContext after_null = {WHITE, NO_PIECE_TO};
  RewardQuietMove(white, 2, 4, refutation, tried, 2);
  const int gain = QuietMoveScore(white, refutation);
  EXPECT_GT(gain, 0);
  for (const Move& m : tried) EXPECT_EQ(QuietMoveScore(white, m), -gain) << MoveToText(m);
  EXPECT_EQ(QuietMoveScore(black, refutation), 0);
  EXPECT_EQ(CounterMove(white).id, refutation.id);
  EXPECT_EQ(CounterMove(after_null).id, NO_MOVE.id);
  EXPECT_EQ(KillerMove(2, 0).id, refutation.id);
  // A deeper refutation earns more; a hundred of them stop at the bound.
  PrepareTournamentSearch();
  RewardQuietMove(white, 2, 8, refutation, tried, 0);
  EXPECT_GT(QuietMoveScore(white, refutation), gain);
  for (int i = 0; i < 100; ++i) RewardQuietMove(white, 2, 20, refutation, tried, 2);
  EXPECT_GT(QuietMoveScore(white, refutation), HISTORY_MAX * 9 / 10);
  EXPECT_LE(QuietMoveScore(white, refutation), HISTORY_MAX);
  EXPECT_GE(QuietMoveScore(white, tried[0]), -HISTORY_MAX);
  EXPECT_LT(QuietMoveScore(white, tried[0]), -HISTORY_MAX * 9 / 10);
}

// The next search of the same game starts from half the history and the
// countermoves of the last, without its killers (their plies were another
// move's); a cleared table (a new game or position) forgets everything.
TEST(MoveHistory, TheGamesNextSearchKeepsHalfANewGameNothing) {
  InitEngineForTests();
  ClearTable();
  const Move refutation = MakeMoveId(6, 21, 0, 0);  // g1f3
  const MoveContext white = {WHITE, PieceTo(BLACK, PAWN, 36)};
  RewardQuietMove(white, 2, 6, refutation, nullptr, 0);
  const int learnt = QuietMoveScore(white, refutation);
  ASSERT_GT(learnt, 1);
  PrepareTournamentSearch();
  EXPECT_EQ(QuietMoveScore(white, refutation), learnt / 2);
  EXPECT_EQ(CounterMove(white).id, refutation.id);
  EXPECT_EQ(KillerMove(2, 0).id, NO_MOVE.id);
  ClearTable();
  EXPECT_EQ(QuietMoveScore(white, refutation), 0);
  EXPECT_EQ(CounterMove(white).id, NO_MOVE.id);
}

// Near the leaves a capture is skipped when the exchange loses more than
// 100 points a ply of depth; quiet moves and promotions never are. A node
// improves when its static score beats its side's previous one, or when
// that one was in check (no score).
TEST(TournamentSearch, LosingCapturesAndImprovingScores) {
  struct Case {
    const char* fen;
    const char* move;
    int depth;
    bool skipped;
  };
  const Case cases[] = {
      // the queen takes a pawn the pawn defends: -820
      {"4k3/8/3p4/4p3/8/8/8/4QK2 w - - 0 1", "e1e5", 8, true},
      // the knight takes it: -220, too much at depth 2, not at depth 3
      {"4k3/8/3p4/4p3/8/5N2/8/4K3 w - - 0 1", "f3e5", 2, true},
      {"4k3/8/3p4/4p3/8/5N2/8/4K3 w - - 0 1", "f3e5", 3, false},
      // the queen takes a rook the pawn defends: -400, just allowed at depth 4
      {"4k3/8/3p4/4r3/8/8/8/4QK2 w - - 0 1", "e1e5", 3, true},
      {"4k3/8/3p4/4r3/8/8/8/4QK2 w - - 0 1", "e1e5", 4, false},
      // an even exchange and an undefended pawn
      {"4k3/8/3p4/4n3/8/5N2/8/4K3 w - - 0 1", "f3e5", 1, false},
      {"4k3/8/8/4p3/8/5N2/8/4K3 w - - 0 1", "f3e5", 1, false},
      // a quiet move into the pawn's capture, and a promotion into a rook's
      {"4k3/8/3p4/8/8/5N2/8/4K3 w - - 0 1", "f3e5", 1, false},
      {"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", 1, false},
  };
  for (const Case& c : cases) {
    InitEngineForTests();
    LoadFenText(c.fen);
    Move move = Find(c.move);
    ASSERT_NE(move.id, 0u) << c.fen << " " << c.move;
    EXPECT_EQ(CaptureLosesTooMuch(move, c.depth), c.skipped) << c.fen << " " << c.move << " at " << c.depth;
  }
  EXPECT_TRUE(ScoreImproves(10, 9));
  EXPECT_FALSE(ScoreImproves(10, 10));
  EXPECT_FALSE(ScoreImproves(-50, 20));
  EXPECT_TRUE(ScoreImproves(-50, NO_TABLE_EVAL));
}

// Stopped at any point, the search takes back every move and every passed
// turn it has made, and still names a legal move.
TEST(TournamentSearch, StopsAnywhereAndRestoresThePosition) {
  const char* fens[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 30",
      "r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 30",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 30",
  };
  for (const char* fen : fens) {
    for (int ceiling : {1024, 3072, 9216, 40960, 102400}) {
      InitEngineForTests();
      LoadFenText(fen);
      Snapshot before = TakeSnapshot();
      search_mode = SEARCH_TOURNAMENT;
      max_depth = 30;
      time_limit_ms = 1000000000;
      time_target_ms = 0;
      search_node_ceiling = ceiling;
      Captured([] { SearchBestMove(OUTPUT_XBOARD); });
      search_node_ceiling = 0;
      EXPECT_TRUE(TakeSnapshot() == before) << fen << " after " << ceiling;
      EXPECT_EQ(ply, 0);
      EXPECT_EQ(board_key, ComputeKey());
      Move best = pv[0][0];
      ASSERT_NE(best.id, 0u) << fen;
      EXPECT_EQ(MatchMoveText(MoveToText(best)).id, best.id) << fen;
      ply = 0;
      EXPECT_EQ(IsLegalMove(best), 1) << fen;
    }
  }
}

TEST(NullMove, PassesTheTurnAndComesBack) {
  InitEngineForTests();
  LoadFenText("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3");
  Snapshot before = TakeSnapshot();
  ASSERT_EQ(MakeNullMove(), 1);
  EXPECT_EQ(side, WHITE);
  EXPECT_EQ(ep, NO_EP);
  EXPECT_EQ(board_key, ComputeKey());
  // The reply's moves and the take-back of one of them leave the key right.
  Play("g1f3");
  EXPECT_EQ(board_key, ComputeKey());
  TakeBack();
  TakeBackNullMove();
  EXPECT_TRUE(TakeSnapshot() == before);
}

TEST(StaticExchange, CountsEveryRecapture) {
  struct Case {
    const char* fen;
    const char* move;
    int gain;
  };
  const Case cases[] = {
      // an undefended pawn
      {"4k3/8/8/3p4/8/8/8/3RK3 w - - 0 1", "d1d5", 80},
      // a pawn defended by a pawn: rook for pawn
      {"4k3/8/4p3/3p4/8/8/8/3RK3 w - - 0 1", "d1d5", 80 - 500},
      // the second rook behind the first makes the defence too thin
      {"4k3/8/8/3p4/8/8/3R4/3RK3 w - - 0 1", "d2d5", 80},
      // knight takes a pawn guarded by a bishop, with the queen behind: black
      // does better to leave the pawn than to trade the bishop for the knight
      {"4k3/8/2b5/3p4/8/4N3/8/3QK3 w - - 0 1", "e3d5", 80},
      // the same without the queen: the bishop takes back
      {"4k3/8/2b5/3p4/8/4N3/8/4K3 w - - 0 1", "e3d5", 80 - 300},
      // a queen behind a bishop on the diagonal joins in once the bishop is gone
      {"4k3/6r1/8/8/8/8/1B6/Q3K3 w - - 0 1", "b2g7", 500},
      // only an x-ray decides: the rook behind the first takes back last
      // and the knight is won; a queen behind black's rook turns it round
      {"k7/3r4/8/3n4/8/8/3R4/3R2K1 w - - 0 1", "d2d5", 300},
      {"k2q4/3r4/8/3n4/8/8/3R4/3R2K1 w - - 0 1", "d2d5", 300 - 500},
      // and on a diagonal: the queen behind the bishop makes Bxd4 safe
      {"4k3/8/5b2/8/3n4/8/1B6/Q3K3 w - - 0 1", "b2d4", 300},
      // en passant wins a pawn
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 80},
      // the king may not take a defended piece
      {"4k3/8/8/8/8/3n4/1p6/K7 w - - 0 1", "a1b2", 80 - 20000},
      // a quiet move to a square a pawn attacks loses the piece; to a safe
      // square it loses nothing
      {"4k3/8/8/8/2p5/8/8/2N1K3 w - - 0 1", "c1d3", -300},
      {"4k3/8/8/8/2p5/8/8/2N1K3 w - - 0 1", "c1e2", 0},
  };
  for (const Case& c : cases) {
    InitEngineForTests();
    LoadFenText(c.fen);
    Move m = Find(c.move);
    ASSERT_NE(m.id, 0u) << c.fen << " " << c.move;
    EXPECT_EQ(StaticExchange(m), c.gain) << c.fen << " " << c.move;
  }
}

TEST(DeepTable, BoundsMovesAndReplacement) {
  InitEngineForTests();
  ClearTable();
  AgeDeepTable();
  ASSERT_GT(DeepBucketCount(), 0u);
  Move e2e4 = MakeMoveId(12, 28, 0, MOVE_PAWN | MOVE_DOUBLE_STEP);
  const Move none = NO_MOVE;
  DeepEntry e;
  EXPECT_EQ(ProbeDeep(0x1234, &e), 0);
  StoreDeep(0x1234, 5, BOUND_LOWER, -77, e2e4);
  ASSERT_EQ(ProbeDeep(0x1234, &e), 1);
  EXPECT_EQ(e.depth, 5);
  EXPECT_EQ(DeepBound(e), BOUND_LOWER);
  EXPECT_EQ(e.score, -77);
  EXPECT_EQ(e.move, MoveCode(e2e4));
  // A later store without a move keeps the one known; an exact result
  // replaces a deeper bound.
  StoreDeep(0x1234, 2, BOUND_EXACT, 12, none);
  ASSERT_EQ(ProbeDeep(0x1234, &e), 1);
  EXPECT_EQ(e.depth, 2);
  EXPECT_EQ(DeepBound(e), BOUND_EXACT);
  EXPECT_EQ(e.move, MoveCode(e2e4));
  // A much shallower bound does not overwrite a deep one of the same search.
  StoreDeep(0x1234, 12, BOUND_UPPER, 40, e2e4);
  StoreDeep(0x1234, 3, BOUND_LOWER, 90, none);
  ASSERT_EQ(ProbeDeep(0x1234, &e), 1);
  EXPECT_EQ(e.depth, 12);
  EXPECT_EQ(DeepBound(e), BOUND_UPPER);
  EXPECT_EQ(e.score, 40);
  // Scores beyond 16 bits are held at the limit.
  StoreDeep(0x99, 1, BOUND_EXACT, 100000, none);
  ASSERT_EQ(ProbeDeep(0x99, &e), 1);
  EXPECT_EQ(e.score, DEEP_SCORE_LIMIT);

  // Keys that share a bucket: the fifth newcomer evicts the shallowest, and
  // in a later search the old entries go before a current shallow one.
  ClearTable();
  AgeDeepTable();
  uint64_t buckets = DeepBucketCount();
  auto key_in_bucket0 = [&](uint64_t i) { return (i + 1) * (~uint64_t{0} / buckets / 64) | 1; };
  for (uint64_t i = 0; i < 4; ++i) StoreDeep(key_in_bucket0(i), 10 + static_cast<int>(i), BOUND_EXACT, 0, none);
  StoreDeep(key_in_bucket0(4), 1, BOUND_EXACT, 0, none);
  EXPECT_EQ(ProbeDeep(key_in_bucket0(0), &e), 0);
  for (uint64_t i = 1; i < 5; ++i) EXPECT_EQ(ProbeDeep(key_in_bucket0(i), &e), 1) << i;
  AgeDeepTable();
  AgeDeepTable();
  StoreDeep(key_in_bucket0(4), 1, BOUND_EXACT, 0, none);
  StoreDeep(key_in_bucket0(5), 2, BOUND_EXACT, 0, none);
  EXPECT_EQ(ProbeDeep(key_in_bucket0(4), &e), 1) << "the only current entry stays";
  EXPECT_EQ(ProbeDeep(key_in_bucket0(1), &e), 0) << "the shallowest old entry goes";
  EXPECT_EQ(ProbeDeep(key_in_bucket0(5), &e), 1);

  // The static score rides along; a later store that has none keeps it.
  StoreDeep(0x4321, 3, BOUND_LOWER, 10, e2e4, -250);
  StoreDeep(0x4321, 4, BOUND_UPPER, 5, none);
  ASSERT_EQ(ProbeDeep(0x4321, &e), 1);
  EXPECT_EQ(e.eval, -250);
  EXPECT_EQ(e.move, MoveCode(e2e4));

  // A slot whose data word changed without its key word (another writer's
  // half-finished store) is not found: no position gets another's result.
  ClearTable();
  StoreDeep(key_in_bucket0(0), 7, BOUND_EXACT, 33, e2e4, 12);
  ASSERT_EQ(ProbeDeep(key_in_bucket0(0), &e), 1);
  uint64_t* first_slot = reinterpret_cast<uint64_t*>(tt_base);
  first_slot[1] ^= uint64_t{1} << 20;  // the score's bits
  EXPECT_EQ(ProbeDeep(key_in_bucket0(0), &e), 0);
}

// The capture search leaves its result in the table, with the static score
// it stood on, for the next visit of the position to start from, and with
// the bound its window gave: exact with the whole window, an upper bound
// when it failed low, a lower one when it failed high. (White's only
// capture, Rxe5, loses the exchange and is skipped: the score is the
// static one.)
TEST(TournamentSearch, CaptureSearchStoresItsResult) {
  InitEngineForTests();
  ClearTable();
  AgeDeepTable();
  LoadFenText("4k3/8/5p2/4n3/8/3P4/8/4RK2 w - - 0 30");
  tournament_eval = EVAL_TAPERED;
  int score = CaptureSearchScore();
  DeepEntry e;
  ASSERT_EQ(ProbeDeep(board_key, &e), 1);
  EXPECT_EQ(e.depth, 0);
  EXPECT_EQ(e.score, score);
  EXPECT_EQ(e.eval, EvaluateTapered());
  EXPECT_EQ(DeepBound(e), BOUND_EXACT);
  EXPECT_EQ(CaptureSearchScore(), score);
  struct Window {
    int alpha, beta, bound;
  };
  const Window windows[] = {{score + 100, score + 101, BOUND_UPPER}, {score - 101, score - 100, BOUND_LOWER}};
  for (const Window& w : windows) {
    ClearTable();
    EXPECT_EQ(CaptureSearch(w.alpha, w.beta), score) << w.alpha;
    ASSERT_EQ(ProbeDeep(board_key, &e), 1) << w.alpha;
    EXPECT_EQ(DeepBound(e), w.bound) << w.alpha;
    EXPECT_EQ(e.score, score) << w.alpha;
  }
}

TEST(TimePlan, PerMoveTargets) {
  struct Case {
    int remaining_ms, increment_ms, moves_to_go;
    int target_ms, hard_ms;
  };
  const Case cases[] = {
      // 10 s + 0.1 s at the start: a 20th of what is usable, most of the increment
      {10000, 100, 0, 512, 1536},
      // 40 moves in a minute, at the start (the overhead of each move to go kept back)
      {60000, 0, 40, 1426, 4278},
      // the last move before the control: at most a quarter of what is left
      {5000, 0, 1, 1160, 1160},
      // the last second of a 10 s + 0.1 s game: little more than the increment
      {1000, 100, 0, 83, 219},
      // below the reserve: less than the increment, so the clock grows again
      {400, 100, 0, 60, 94},
      // nothing usable and no increment: a small part of what is left
      {50, 0, 0, 1, 1},
      {0, 0, 0, 0, 0},
      // no overflow at the ends of the range
      {2147483647, 3600000, 0, 104961087, 314883261},
  };
  for (const Case& c : cases) {
    MoveTime t = PlanMoveTime(c.remaining_ms, c.increment_ms, c.moves_to_go);
    EXPECT_EQ(t.target_ms, c.target_ms) << c.remaining_ms << " " << c.increment_ms << " " << c.moves_to_go;
    EXPECT_EQ(t.hard_ms, c.hard_ms) << c.remaining_ms << " " << c.increment_ms << " " << c.moves_to_go;
  }
}

// Whatever the clock, the aim is within the limit, and a move that uses its
// whole limit still leaves the reserve (or half of a smaller clock).
TEST(TimePlan, KeepsTheReserve) {
  for (int remaining = 0; remaining <= 200000; remaining += 37) {
    for (int increment : {0, 50, 100, 1000, 5000}) {
      for (int moves_to_go : {0, 1, 2, 10, 40, 200}) {
        MoveTime t = PlanMoveTime(remaining, increment, moves_to_go);
        ASSERT_LE(t.target_ms, t.hard_ms);
        ASSERT_GE(t.target_ms, 0);
        if (t.hard_ms > 5) {
          int left = remaining - t.hard_ms - MOVE_OVERHEAD_MS + increment;
          ASSERT_GE(left, std::min(CLOCK_RESERVE_MS, remaining / 2))
              << remaining << " " << increment << " " << moves_to_go;
        }
      }
    }
  }
  // A whole 10 s + 0.1 s game in which every move uses its whole limit and
  // the overhead: the clock never runs dry.
  int clock = 10000;
  int lowest = clock;
  for (int move = 0; move < 200; ++move) {
    clock += 100 - MOVE_OVERHEAD_MS - PlanMoveTime(clock, 100, 0).hard_ms;
    lowest = std::min(lowest, clock);
  }
  EXPECT_GE(lowest, 150);
}

// The xboard clock commands plan with the tournament clock when that search
// is chosen; "st" and "sd" set the classical search's limits and no aim.
TEST(TimePlan, XboardCommandsUseIt) {
  InitEngineForTests();
  search_mode = SEARCH_TOURNAMENT;
  struct Case {
    const char* level;
    int hply;
    const char* time;
    int remaining_ms, increment_ms, moves_to_go;
  };
  const Case cases[] = {
      {"level 40 1 0", 0, "time 6000", 60000, 0, 40},
      // after 39 moves of each side the next move is the last of the session
      {"level 40 1 0", 78, "time 500", 5000, 0, 1},
      {"level 0 0:10 0.1", 0, "time 1000", 10000, 100, 0},
  };
  for (const Case& c : cases) {
    ResetTimeControl();
    ReadLevel(c.level);
    hply = c.hply;
    ReadClockTime(c.time);
    MoveTime plan = PlanMoveTime(c.remaining_ms, c.increment_ms, c.moves_to_go);
    EXPECT_EQ(time_target_ms, plan.target_ms) << c.level << " " << c.time;
    EXPECT_EQ(time_limit_ms, plan.hard_ms) << c.level << " " << c.time;
    // Under a clock this search may deepen to its own ceiling; the
    // classical search stops at 32.
    EXPECT_EQ(max_depth, MAX_PLY) << c.level << " " << c.time;
  }
  SetClockLimits(10000, 100, 0);
  EXPECT_EQ(max_depth, MAX_PLY);
  search_mode = SEARCH_CLASSIC;
  SetClockLimits(10000, 100, 0);
  EXPECT_EQ(max_depth, 32);
  ReadClockTime("time 1000");
  EXPECT_EQ(max_depth, 32);
  search_mode = SEARCH_TOURNAMENT;
  ReadFixedTime("st 5");
  EXPECT_EQ(time_limit_ms, 4900);
  EXPECT_EQ(time_target_ms, 0);
  ReadClockTime("time 1000");
  ReadFixedDepth("sd 7");
  EXPECT_EQ(max_depth, 7);
  EXPECT_EQ(time_target_ms, 0);
}

// A fixed-depth game in xboard with the tournament search: the thinking
// lines and moves are this search's, in the protocol's form.
TEST(TournamentSearch, PlaysInXboard) {
  RunResult run = RunProgram("xboard\nprotover 2\nnew\nsd 6\nforce\ne2e4\ne7e5\ngo\nb8c6\nquit\n",
                             {{"varnholt_5_00.ini", TOURNAMENT_INI}}, 120);
  EXPECT_EQ(run.exit_code, 0);
  ExpectGolden("xboard_tournament_sd", run.output);
}

// UCI chooses the search with its SearchMode option; the default is the INI
// file's, and a value it does not know changes nothing.
TEST(TournamentSearch, ChosenInUci) {
  RunResult run = RunUciScript(
      "uci\nsetoption name SearchMode value fastest\nsetoption name SearchMode value Tournament\n"
      "position startpos moves e2e4\ngo depth 6\nisready\nsetoption name SearchMode value classic\n"
      "go depth 2\nquit\n");
  EXPECT_EQ(run.exit_code, 0);
  ExpectGolden("uci_search_mode", MaskUci(run.output));
  RunResult ini = RunProgram("uci\nquit\n", {{"varnholt_5_00.ini", TOURNAMENT_INI}});
  EXPECT_NE(ini.output.find("option name SearchMode type combo default tournament var classic var tournament\n"),
            std::string::npos);
  // Without an INI file a GUI gets the tournament search with the net; an
  // INI file without the keys keeps the classical defaults.
  const std::string tournament = "option name SearchMode type combo default tournament ";
  const std::string net = "option name TournamentEval type combo default nnue ";
  const std::string classic = "option name TournamentEval type combo default classic ";
  RunResult bare = RunProgram("uci\nquit\n");
  EXPECT_NE(bare.output.find(tournament), std::string::npos) << bare.output;
  EXPECT_NE(bare.output.find(net), std::string::npos) << bare.output;
  RunResult keyless = RunProgram("uci\nquit\n", {{"varnholt_5_00.ini", "#TRANSPOSITION_TABLE_MEMORY_MB 4\n"}});
  EXPECT_EQ(keyless.output.find(tournament), std::string::npos) << keyless.output;
  EXPECT_NE(keyless.output.find(classic), std::string::npos) << keyless.output;
  // The console and xboard keep the classical search without an INI file.
  RunResult console = RunProgram("on\noff\nexit\n");
  EXPECT_NE(console.output.find("Total ABnodes: 86395,"), std::string::npos) << console.output;
}

// `varnholt bench` searches with the evaluation it names, the net when it
// names none: its start position row is what a UCI search of the same
// depth, table size and evaluation counts, and not what the other
// evaluations count.
TEST(TournamentSearch, BenchSearchesWithTheEvaluationItNames) {
  auto bench_nodes = [](const std::string& argument) {
    std::string bench;
    FILE* pipe = popen((std::string(VARNHOLT_BINARY) + " bench " + argument + " </dev/null 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1LL;
    char buffer[4096];
    size_t read;
    while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) bench.append(buffer, read);
    pclose(pipe);
    const std::string row = "position 2: ";
    size_t at = bench.find(row);
    return at == std::string::npos ? -1LL : std::stoll(bench.substr(at + row.size()));
  };
  auto uci_nodes = [](const char* eval) {
    RunResult run = RunUciScript(std::string("uci\nsetoption name Hash value 16\nsetoption name OwnBook value false\n") +
                                 "setoption name SearchMode value tournament\nsetoption name TournamentEval value " +
                                 eval + "\nposition startpos\ngo depth 11\nquit\n");
    size_t last = run.output.rfind(" nodes ");
    return last == std::string::npos ? -1LL : std::stoll(run.output.substr(last + 7));
  };
  const char* const evals[] = {"classic", "tapered", "nnue"};
  long long uci[3];
  for (int i = 0; i < 3; ++i) uci[i] = uci_nodes(evals[i]);
  struct Case {
    const char* argument;
    int eval;  // index into evals
  };
  const Case cases[] = {{"", 2}, {"nnue", 2}, {"tapered", 1}, {"classic", 0}};
  for (const Case& c : cases) {
    const long long nodes = bench_nodes(c.argument);
    for (int i = 0; i < 3; ++i) {
      if (i == c.eval) {
        EXPECT_EQ(nodes, uci[i]) << "bench " << c.argument << " against " << evals[i];
      } else {
        EXPECT_NE(nodes, uci[i]) << "bench " << c.argument << " against " << evals[i];
      }
    }
  }
}
