// Positions that can be set up but never arise in play: no king, two kings,
// a crowd of queens, pawns on their first or last rank, a side to move that
// can take the enemy king, castling rights and en-passant squares that do
// not match the board. Every subsystem must stay in bounds and consistent on
// them, and a search must come back with the position as it was and a move
// the position allows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/attack.h"
#include "board/board.h"
#include "board/keys.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "engine_setup.h"
#include "eval/eval.h"
#include "position_helpers.h"
#include "search/driver.h"
#include "search/search.h"

namespace {

struct Unusual {
  const char* what;
  const char* fen;
  int castle;  // -1: as the text gives it; otherwise forced, as a placement leaves it
  int ep;      // -1: as the text gives it; otherwise forced
};

const Unusual kPositions[] = {
    {"no kings", "8/8/3q4/8/8/4Q3/8/8 w - - 0 1", -1, -1},
    {"no kings, black to move", "8/8/3q4/8/8/4Q3/8/8 b - - 0 1", -1, -1},
    {"only white has a king", "8/8/3q4/8/8/4Q3/8/4K3 b - - 0 1", -1, -1},
    {"two white kings", "4k3/8/8/8/8/8/8/K3K3 w - - 0 1", -1, -1},
    {"two kings each, one in check", "k3k3/8/8/8/8/8/4r3/K3K3 w - - 0 1", -1, -1},
    {"nine queens", "QQQQQQQQ/8/8/3k4/8/8/8/Q3K3 b - - 0 1", -1, -1},
    {"thirty queens", "qqqqkqqq/qqqqqqqq/8/8/8/8/QQQQQQQQ/QQQQKQQQ w - - 0 1", -1, -1},
    {"pawns on first and last ranks", "P3k2p/8/8/8/8/8/8/p3K2P w - - 0 1", -1, -1},
    {"pawns on first and last ranks, black", "P3k2p/8/8/8/8/8/8/p3K2P b - - 0 1", -1, -1},
    {"side to move can take the king", "4k3/8/8/8/8/8/8/4R2K w - - 0 1", -1, -1},
    {"king capture by a pawn", "8/8/8/3k4/4P3/8/8/4K3 w - - 0 1", -1, -1},
    {"rights without rooks", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", CASTLE_ALL, -1},
    {"rights with the king away", "r3k2r/8/8/8/8/8/8/R2K3R w - - 0 1", CASTLE_ALL, -1},
    {"black rights, pieces swapped", "R3K2R/8/8/8/8/8/8/r3k2r b - - 0 1", CASTLE_ALL, -1},
    {"en passant onto an occupied square", "4k3/8/4n3/3pP3/8/8/8/4K3 w - - 0 1", -1, 44},
    {"en passant with no pawn in front", "4k3/8/8/3P4/8/8/8/4K3 w - - 0 1", -1, 43},
    {"en passant square on the first rank", "4k3/8/8/8/8/8/1p6/4K3 b - - 0 1", -1, 1},
    {"en passant for the wrong side", "4k3/8/8/3pP3/8/8/8/4K3 b - - 0 1", -1, 43},
};

void SetUpPosition(const Unusual& p) {
  LoadFenText(p.fen);
  if (p.castle >= 0) castle = p.castle;
  if (p.ep >= 0) ep = p.ep;
  board_key = ComputeKey();
}

bool IsGeneratedAndLegal(Move move) {
  ply = 0;
  GenerateMoves();
  for (int i = ply_first[0]; i < ply_end[0]; ++i)
    if (move_list[i].move.id == move.id) return IsLegalMove(move) == 1;
  return false;
}

int CountLegalMoves() {
  ply = 0;
  GenerateMoves();
  int legal = 0;
  for (int i = ply_first[0]; i < ply_end[0]; ++i) legal += IsLegalMove(move_list[i].move);
  return legal;
}

// Every generated move is on the board and either refused with nothing
// changed or made with a consistent key and taken back exactly, two plies
// deep.
void WalkMoves(int depth, const char* what) {
  Snapshot before = TakeSnapshot();
  int saved_ply = ply;
  GenerateMoves();
  int first = ply_first[ply];
  int end = ply_end[ply];
  for (int i = first; i < end; ++i) {
    Move m = move_list[i].move;
    ASSERT_TRUE(m.from >= 0 && m.from < SQUARE_COUNT && m.to >= 0 && m.to < SQUARE_COUNT) << what;
    if (!MakeMove(m)) {
      ASSERT_TRUE(before == TakeSnapshot()) << what << ": refused " << MoveToText(m);
      continue;
    }
    ASSERT_EQ(board_key, ComputeKey()) << what << ": " << MoveToText(m);
    ASSERT_EQ(InCheck(xside), 0) << what << ": " << MoveToText(m) << " left the mover in check";
    if (depth > 1) WalkMoves(depth - 1, what);
    TakeBack();
    ASSERT_EQ(ply, saved_ply);
    ASSERT_TRUE(before == TakeSnapshot()) << what << ": " << MoveToText(m) << " not taken back";
  }
}

}  // namespace

TEST(UnusualPositions, GenerationMakeAndTakeBackStayConsistent) {
  InitEngineForTests();
  for (const Unusual& p : kPositions) {
    SetUpPosition(p);
    ply = 0;
    WalkMoves(2, p.what);
    if (HasFatalFailure()) return;
  }
}

// Evaluation reads only the board: the two sides' views are exact negatives,
// and a side without a king has no neighbourhood term.
TEST(UnusualPositions, EvaluationIsSymmetricAndKinglessSidesScoreNoKingTerm) {
  InitEngineForTests();
  for (const Unusual& p : kPositions) {
    SetUpPosition(p);
    int own = Evaluate();
    side ^= 1;
    xside ^= 1;
    int other = Evaluate();
    side ^= 1;
    xside ^= 1;
    EXPECT_EQ(own, -other) << p.what;
    for (int color : {WHITE, BLACK}) {
      bool has_king = false;
      for (int s = 0; s < SQUARE_COUNT; ++s)
        if (board[s].piece == KING && board[s].color == color) has_king = true;
      if (!has_king) { EXPECT_EQ(KingSafety(color), 0) << p.what << " colour " << color; }
    }
  }
}

// Moves the rules give no room for are not generated: pawns on their last
// rank stay, pawns on their first rank step once, castling without king and
// rook at home is refused, en passant needs an empty square with the enemy
// pawn in front.
TEST(UnusualPositions, MovesThatHaveNoRoomAreNotMade) {
  InitEngineForTests();
  auto pawn_moves = [] {
    std::vector<std::string> texts;
    ply = 0;
    GenerateMoves();
    for (int i = ply_first[0]; i < ply_end[0]; ++i)
      if (move_list[i].move.bits & MOVE_PAWN) texts.push_back(MoveToText(move_list[i].move));
    return texts;
  };
  SetUpPosition(kPositions[7]);
  EXPECT_EQ(pawn_moves(), std::vector<std::string>{"h1h2"});
  SetUpPosition(kPositions[8]);
  EXPECT_EQ(pawn_moves(), std::vector<std::string>{"h8h7"});
  for (int i : {11, 12, 13}) {
    SetUpPosition(kPositions[i]);
    ply = 0;
    GenerateMoves();
    int castles = 0;
    for (int j = ply_first[0]; j < ply_end[0]; ++j) {
      Move m = move_list[j].move;
      if (!(m.bits & MOVE_CASTLE)) continue;
      ++castles;
      EXPECT_EQ(MakeMove(m), 0) << kPositions[i].what << ": " << MoveToText(m);
    }
    EXPECT_EQ(castles, 2) << kPositions[i].what;
  }
  for (int i : {14, 15, 16, 17}) {
    SetUpPosition(kPositions[i]);
    ply = 0;
    GenerateMoves();
    for (int j = ply_first[0]; j < ply_end[0]; ++j)
      EXPECT_FALSE(move_list[j].move.bits & MOVE_EN_PASSANT)
          << kPositions[i].what << ": " << MoveToText(move_list[j].move);
  }
}

// The game-end test and searches, to depth 3 and stopped by the clock: the
// position comes back exactly, and the move chosen is one the position
// allows (none only when there is no legal move). The crowd of queens makes
// capture searches without end in sight, so every search has a budget.
TEST(UnusualPositions, GameEndAndSearchesComeBackWithAPlayableMove) {
  InitEngineForTests();
  for (const Unusual& p : kPositions) {
    for (int limit : {1000, 5}) {
      SetUpPosition(p);
      Snapshot before = TakeSnapshot();
      int legal = CountLegalMoves();
      int over = 0;
      std::string said = Captured([&] { over = CheckGameEnd(); });
      EXPECT_TRUE(before == TakeSnapshot()) << p.what;
      EXPECT_EQ(over, legal == 0 ? 1 : 0) << p.what << said;
      max_depth = limit == 1000 ? 3 : 20;
      time_limit_ms = limit;
      std::string out = Captured([] { SearchBestMove(OUTPUT_CONSOLE); });
      EXPECT_TRUE(before == TakeSnapshot()) << p.what << " limit " << limit;
      EXPECT_EQ(ply, 0) << p.what;
      if (legal == 0) {
        EXPECT_EQ(pv[0][0].id, 0u) << p.what;
      } else {
        EXPECT_TRUE(IsGeneratedAndLegal(pv[0][0])) << p.what << " limit " << limit << "\n" << out;
      }
    }
  }
  max_depth = DEFAULT_MAX_DEPTH;
  time_limit_ms = DEFAULT_TIME_LIMIT_MS;
}
