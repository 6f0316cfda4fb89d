// The tournament search's small rules, each run on its own: the killers of
// every ply beside the history, the "improving" test over a line's static
// scores, the test that lets a quiet move be pruned before it is made, and
// the countermove a node is offered after a real move and after a pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/board.h"
#include "board/chess960.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "engine_setup.h"
#include "position_helpers.h"
#include "search/deeptable.h"
#include "search/history.h"
#include "search/newgame.h"
#include "search/search.h"
#include "search/tsearch.h"

namespace {

#ifdef VARNHOLT_SHORT_WALKS
constexpr int kGamesPerStart = 4;
#else
constexpr int kGamesPerStart = 40;
#endif
constexpr int kPliesPerGame = 120;

// Two different quiet-looking moves for each ply, so that a ply that
// shares its slots with another shows up.
Move FirstKillerOf(int at_ply) { return MakeMoveId(at_ply % 64, (at_ply + 9) % 64, 0, 0); }
Move SecondKillerOf(int at_ply) { return MakeMoveId((at_ply + 17) % 64, (at_ply + 33) % 64, 0, 0); }

struct HistoryCopy {
  std::vector<int> scores;
  std::vector<uint32_t> countermoves;
};

// Everything the history and countermove tables answer.
HistoryCopy ReadHistory() {
  HistoryCopy copy;
  for (int color = WHITE; color <= BLACK; ++color)
    for (int from = 0; from < SQUARE_COUNT; ++from)
      for (int to = 0; to < SQUARE_COUNT; ++to)
        copy.scores.push_back(QuietMoveScore({color, NO_PIECE_TO}, MakeMoveId(from, to, 0, 0)));
  for (int piece_to = 0; piece_to < PIECE_TO_SIZE; ++piece_to)
    copy.countermoves.push_back(CounterMove({WHITE, piece_to}).id);
  return copy;
}

}  // namespace

// Killers stored at every ply a search can reach are read back at that ply
// and touch neither the square history nor the countermoves (a killer table
// shorter than the deepest line would write into them).
TEST(MoveHistory, KillersOfEveryPlyLeaveTheHistoryAlone) {
  InitEngineForTests();
  ClearMoveHistory();
  std::mt19937 rng(31);
  for (int i = 0; i < 2000; ++i) {
    const MoveContext context = {static_cast<int>(rng() % 2), static_cast<int>(rng() % PIECE_TO_SIZE)};
    const Move move = MakeMoveId(static_cast<int>(rng() % 64), static_cast<int>(rng() % 64), 0, 0);
    const Move tried = MakeMoveId(static_cast<int>(rng() % 64), static_cast<int>(rng() % 64), 0, 0);
    RewardQuietMove(context, 0, 1 + static_cast<int>(rng() % 12), move, &tried, 1);
  }
  const HistoryCopy before = ReadHistory();
  ASSERT_NE(std::count(before.scores.begin(), before.scores.end(), 0), static_cast<long>(before.scores.size()));

  for (int at_ply = 0; at_ply <= LAST_PLY; ++at_ply) {
    RecordKiller(at_ply, FirstKillerOf(at_ply));
    RecordKiller(at_ply, SecondKillerOf(at_ply));
  }
  for (int at_ply = 0; at_ply <= LAST_PLY; ++at_ply) {
    EXPECT_EQ(KillerMove(at_ply, 0).id, SecondKillerOf(at_ply).id) << "ply " << at_ply;
    EXPECT_EQ(KillerMove(at_ply, 1).id, FirstKillerOf(at_ply).id) << "ply " << at_ply;
  }
  const HistoryCopy after = ReadHistory();
  int changed_scores = 0;
  for (size_t i = 0; i < before.scores.size(); ++i) changed_scores += before.scores[i] != after.scores[i];
  EXPECT_EQ(changed_scores, 0) << "square history entries changed by the killers";
  int changed_counters = 0;
  for (size_t i = 0; i < before.countermoves.size(); ++i)
    changed_counters += before.countermoves[i] != after.countermoves[i];
  EXPECT_EQ(changed_counters, 0) << "countermoves changed by the killers";
  // Nor does a node after a passed turn find one of them as its countermove.
  EXPECT_EQ(CounterMove({WHITE, NO_PIECE_TO}).id, NO_MOVE.id);
  EXPECT_EQ(CounterMove({BLACK, NO_PIECE_TO}).id, NO_MOVE.id);
}

// A node improves when its static score beats the one of its own side's
// node two plies up, never when it is in check itself, always when that
// node was in check or there is none (the root and its children).
TEST(TournamentSearch, ImprovingComparesWithTheSidesOwnEarlierNode) {
  constexpr int C = NO_TABLE_EVAL;  // in check: no static score
  struct Case {
    std::vector<int> line;  // the static score of each node from the root
    bool improving;         // of the last node
    const char* why;
  };
  const Case cases[] = {
      {{20}, true, "the root"},
      {{C}, false, "the root in check"},
      {{20, 50}, true, "a child of the root"},
      {{20, C}, false, "a child of the root in check"},
      {{C, -300}, true, "a child of a root in check"},
      {{10, 50, 30}, true, "above its own side's 10, below the opponent's 50"},
      {{40, -100, 30}, false, "below its own side's 40, above the opponent's -100"},
      {{40, 90, 40}, false, "level with its own side's"},
      {{40, C, 41}, true, "the opponent in check between"},
      {{C, 90, 10}, true, "its own side in check two plies up"},
      {{10, 50, C}, false, "in check itself"},
      {{0, 0, 0, 20, 0, 10}, false, "deep in the line: below 20 two plies up"},
      {{30, 0, 0, -5, 40, 0}, true, "deep in the line: above -5 two plies up, whatever four up says"},
      {{0, 0, 5, 0, 4, 0, 3, 9}, true, "deep in the line: above 0 two plies up"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NodeImproves(c.line.data(), static_cast<int>(c.line.size()) - 1), c.improving) << c.why;
}

namespace {

// For telling the kinds of checks apart (the tally only): whether a piece
// of the side to move on `to` would reach the enemy king on an empty board,
// and whether the move leaves a line through that king.
int EnemyKing() { return LowestSquare(piece_set[xside][KING]); }

bool ReachesTheKing(int piece, int to) {
  const RaySets& t = ray_sets;
  const int king = EnemyKing();
  const uint64_t straight = t.rook_lines[king], diagonal = t.bishop_lines[king];
  switch (piece) {
    case KNIGHT: return (t.knight[king] & SquareBit(to)) != 0;
    case BISHOP: return (diagonal & SquareBit(to)) != 0;
    case ROOK: return (straight & SquareBit(to)) != 0;
    case QUEEN: return ((straight | diagonal) & SquareBit(to)) != 0;
    default: return false;
  }
}

bool UncoversALine(Move move) {
  const int king = EnemyKing();
  return ((ray_sets.rook_lines[king] | ray_sets.bishop_lines[king]) & SquareBit(move.from)) != 0;
}

struct CheckTally {
  long quiet_moves = 0;
  long ruled_out = 0;
  long pawn_checks = 0;
  long discovered_checks = 0;
  long castling_checks = 0;
  long chess960_castling_checks = 0;
  long direct_checks = 0;
};

// Every legal quiet move of the current position that gives check (the
// opponent in check once it is made) must be one the pre-move test lets
// through; counts what kinds of checks the walk met.
void CheckEveryQuietMove(CheckTally& tally, const std::string& where) {
  ply = 0;
  GenerateMoves();
  std::vector<Move> moves;
  for (int i = ply_first[0]; i < ply_end[0]; ++i) moves.push_back(move_list[i].move);
  for (Move move : moves) {
    if (move.bits & (MOVE_CAPTURE | MOVE_PROMOTION)) continue;
    const bool may_check = MightGiveCheck(move);
    const int piece = board[move.from].piece;
    const bool uncovers = UncoversALine(move);
    if (!MakeSearchMove(move)) continue;
    const bool checks = InCheck(side) != 0;
    TakeBack();
    ++tally.quiet_moves;
    tally.ruled_out += !may_check;
    if (!checks) continue;
    if (move.bits & MOVE_CASTLE) {
      ++tally.castling_checks;
      tally.chess960_castling_checks += chess960;
    } else if (piece == PAWN) {
      ++tally.pawn_checks;
    } else if (uncovers && !ReachesTheKing(piece, move.to)) {
      ++tally.discovered_checks;
    } else {
      ++tally.direct_checks;
    }
    EXPECT_TRUE(may_check) << MoveToText(move) << " gives check in " << where;
  }
}

std::string FenHere() {
  char fen[FEN_TEXT_SIZE];
  PositionToFen(fen);
  return fen;
}

// Random legal games from the position set up, each move's neighbours all
// checked on the way.
void WalkFromHere(CheckTally& tally, std::mt19937& rng) {
  for (int i = 0; i < kPliesPerGame; ++i) {
    CheckEveryQuietMove(tally, FenHere());
    if (testing::Test::HasFailure()) return;
    if (!PlayRandomLegalMove(rng) || fifty >= FIFTY_MOVE_LIMIT) return;
  }
}

}  // namespace

// The search prunes a quiet move that cannot give check before making it:
// over random games from positions rich in pawn checks, discovered checks,
// castles that check (in Chess960 too), en passant and promotions, no quiet
// move that checks is ruled out.
TEST(TournamentSearch, NoQuietCheckIsPrunedUnmade) {
  struct Start {
    const char* fen;
    bool chess960;
  };
  const Start starts[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", false},
      {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", false},
      {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", false},
      // a pawn step checks, a pawn step uncovers the bishop, a knight step
      // uncovers the rook, and the short castle's rook checks
      {"8/8/3k4/8/4P3/8/8/4K3 w - - 0 1", false},
      {"7k/8/8/8/8/2P5/1B6/K7 w - - 0 1", false},
      {"4k3/8/8/8/8/8/4N3/K3R3 w - - 0 1", false},
      {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", false},
      {"3k4/8/8/8/8/8/8/RK6 w A - 0 1", true},
      {"1r4kr/pppppppp/8/8/8/8/PPPPPPPP/1R4KR w BHbh - 0 1", true},
      // en passant on both wings, double steps that check
      {"8/8/8/2k5/3pP3/8/8/4K3 b - e3 0 1", false},
      {"8/8/8/4k3/8/8/3P1P2/4K3 w - - 0 1", false},
  };
  std::mt19937 rng(960);
  CheckTally tally;
  InitEngineForTests();
  for (const Start& s : starts) {
    for (int game = 0; game < kGamesPerStart; ++game) {
      chess960 = s.chess960;
      SetUpFEN(s.fen, 1);
      WalkFromHere(tally, rng);
      if (HasFailure()) return;
    }
  }
  for (int game = 0; game < kGamesPerStart; ++game) {
    chess960 = 1;
    ASSERT_EQ(SetUpChess960Start(static_cast<int>(rng() % CHESS960_POSITIONS), 1), 1);
    WalkFromHere(tally, rng);
    if (HasFailure()) return;
  }
  chess960 = 0;
  // The walk met every kind of check, and the test rules many moves out.
  EXPECT_GT(tally.pawn_checks, 0);
  EXPECT_GT(tally.discovered_checks, 0);
  EXPECT_GT(tally.castling_checks, tally.chess960_castling_checks);
  EXPECT_GT(tally.chess960_castling_checks, 0);
  EXPECT_GT(tally.direct_checks, 0);
  EXPECT_GT(tally.ruled_out, tally.quiet_moves / 2);
  std::printf("%ld quiet moves, %ld ruled out unmade; checks: %ld by pawns, %ld discovered, %ld castles (%ld in Chess960), %ld direct\n",
              tally.quiet_moves, tally.ruled_out, tally.pawn_checks, tally.discovered_checks, tally.castling_checks,
              tally.chess960_castling_checks,
              tally.direct_checks);
}

namespace {

// The generated move of the side to move at the current ply named `text`.
Move GeneratedHere(const std::string& text) {
  GenerateMoves();
  for (int i = ply_first[ply]; i < ply_end[ply]; ++i)
    if (MoveToText(move_list[i].move) == text) return move_list[i].move;
  return NO_MOVE;
}

// Plays a line of the search's own moves ("null": a passed turn) from the
// start position; answers false at a move it cannot play.
bool PlayLine(const std::vector<std::string>& line) {
  for (const std::string& text : line) {
    if (text == "null") {
      GenerateMoves();  // the passing node's own list, as in the search
      if (!MakeLineNullMove()) return false;
      continue;
    }
    const Move move = GeneratedHere(text);
    if (move.id == 0 || !MakeLineMove(move)) return false;
  }
  return true;
}

void TakeBackLine() {
  while (ply > 0) {
    if (undo_stack[hply - 1].move.id == 0)
      TakeBackNullMove();
    else
      TakeBack();
  }
}

}  // namespace

// A node reached by a move is offered the countermove stored against that
// move; a node reached by a passed turn is offered none, whatever move an
// earlier line left at that ply.
TEST(TournamentSearch, CountermoveFollowsTheLastMoveAndNoneAfterAPass) {
  InitEngineForTests();
  ClearMoveHistory();
  ply = 0;
  struct Lesson {
    std::vector<std::string> line;
    const char* refutation;
  };
  const Lesson lessons[] = {{{"e2e4"}, "e7e5"}, {{"e2e4", "e7e5"}, "g1f3"}};
  for (const Lesson& l : lessons) {
    ASSERT_TRUE(PlayLine(l.line));
    const Move refutation = GeneratedHere(l.refutation);
    ASSERT_NE(refutation.id, 0u) << l.refutation;
    RewardQuietMove(LineContext(), ply, 4, refutation, nullptr, 0);
    TakeBackLine();
  }
  struct Case {
    std::vector<std::string> line;
    const char* countermove;  // "" for none
  };
  const Case cases[] = {
      {{"e2e4"}, "e7e5"},
      {{"e2e4", "e7e5"}, "g1f3"},
      {{"null"}, ""},
      {{"e2e4", "null"}, ""},
      {{"null", "e7e5"}, "g1f3"},
      {{"d2d4"}, ""},
      {{"e2e4", "e7e5", "null"}, ""},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& m : c.line) name += m + " ";
    // The line before leaves its moves in the plies' slots, as a sibling
    // searched earlier does.
    ASSERT_TRUE(PlayLine({"e2e4", "e7e5", "g1f3"}));
    TakeBackLine();
    ASSERT_TRUE(PlayLine(c.line)) << name;
    const MoveContext context = LineContext();
    EXPECT_EQ(context.side, side) << name;
    const Move counter = CounterMove(context);
    EXPECT_EQ(counter.id == 0 ? std::string() : MoveToText(counter), c.countermove) << name;
    if (c.line.back() == "null") {
      EXPECT_EQ(context.previous, NO_PIECE_TO) << name;
    }
    TakeBackLine();
  }
}
