/*
 * Checks which moves the generator lists, in what order, and with what flag bits and scores; the
 * lists are pseudo-legal, so castles that cannot be played still appear. A test sets up a
 * position, generates into the shared move_list, and compares copies of the block that ply_first
 * and ply_end mark out for one ply. Side to move, castling rights, history and ply are globals
 * too, so each test begins with InitEngineForTests and sets its position before generating. Whole
 * lists are compared in order, so a mere reordering of the generator fails here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/attack.h"
#include "board/board.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "search/newgame.h"
#include "engine_setup.h"
#include "position_helpers.h"

namespace {

// A copy of one move_list entry, so a list taken earlier can still be compared after the next
// generation has overwritten the slots.
struct Listed {
  std::string text;
  int bits;
  int score;
  bool operator==(const Listed& o) const {
    return text == o.text && bits == o.bits && score == o.score;
  }
};

// Lets gtest print a readable move on failure; the switch back to std::dec keeps the score out of
// hex.
std::ostream& operator<<(std::ostream& os, const Listed& m) {
  return os << "{" << m.text << ", 0x" << std::hex << m.bits << std::dec << ", " << m.score << "}";
}

// The block is half-open: ply_end[p] is one past the last move, and an empty block gives an empty
// vector.
std::vector<Listed> Block(int p) {
  std::vector<Listed> out;
  for (int i = ply_first[p]; i < ply_end[p]; ++i)
    out.push_back({MoveToText(move_list[i].move), move_list[i].move.bits, move_list[i].score});
  return out;
}

// Resets ply to 0, so the moves land in block 0 and tests may index move_list directly or call
// GenerateCaptures afterwards at the same ply.
std::vector<Listed> Generated() {
  ply = 0;
  GenerateMoves();
  return Block(0);
}

// Matches the origin square, the first two characters of the move text, and keeps the generated
// order.
std::vector<Listed> From(const std::vector<Listed>& all, const char* square) {
  std::vector<Listed> out;
  for (const Listed& m : all)
    if (m.text.compare(0, 2, square) == 0) out.push_back(m);
  return out;
}

std::vector<std::string> Texts(const std::vector<Listed>& moves) {
  std::vector<std::string> out;
  for (const Listed& m : moves) out.push_back(m.text);
  return out;
}

// Literal bits, so that a changed flag value fails the tests. All share the pawn bit 0x10: D
// (double step) adds 0x08, PC (capture) 0x01, EP 0x04 on top of PC, and PROMO 0x20.
const int Q = 0x10, D = 0x18, PC = 0x11, EP = 0x15, PROMO = 0x30, PROMO_CAP = 0x31;

}  // namespace

TEST(MoveGen, InitialPositionOrder) {
  InitEngineForTests();
  std::vector<Listed> expected;
  for (char f = 'a'; f <= 'h'; ++f) {
    expected.push_back({std::string{f, '2', f, '3'}, Q, 0});
    expected.push_back({std::string{f, '2', f, '4'}, D, 0});
  }
  for (const char* m : {"b1c3", "b1a3", "g1h3", "g1f3"}) expected.push_back({m, 0, 0});
  expected.push_back({"e1g1", MOVE_CASTLE, 0});
  expected.push_back({"e1c1", MOVE_CASTLE, 0});
  EXPECT_EQ(Generated(), expected);
  EXPECT_EQ(ply_first[1], 22);

  // Of the 22 listed moves the two castles are blocked by their own pieces, which leaves 20 for
  // IsLegalMove to accept.
  int legal = 0;
  for (int i = 0; i < ply_end[0]; ++i) legal += IsLegalMove(move_list[i].move);
  EXPECT_EQ(legal, 20);
}

TEST(MoveGen, PromotionsComeAsFourInPieceOrder) {
  InitEngineForTests();
  LoadFenText("7r/6P1/8/8/8/8/8/k6K w - - 0 1");
  std::vector<Listed> expected = {
      {"g7h8n", PROMO_CAP, 1000002}, {"g7h8b", PROMO_CAP, 1000003}, {"g7h8r", PROMO_CAP, 1000004},
      {"g7h8q", PROMO_CAP, 1000005}, {"g7g8n", PROMO, 1000002},     {"g7g8b", PROMO, 1000003},
      {"g7g8r", PROMO, 1000004},     {"g7g8q", PROMO, 1000005}};
  EXPECT_EQ(From(Generated(), "g7"), expected);
  // The pawn's moves fill slots 0 to 7, ahead of the king's, so i % 4 walks knight, bishop, rook,
  // queen twice.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(move_list[i].move.promote, KNIGHT + i % 4);

  // Capture generation keeps the capturing promotions only.
  GenerateCaptures();
  EXPECT_EQ(Block(0), std::vector<Listed>(expected.begin(), expected.begin() + 4));
}

TEST(MoveGen, BlackPromotionsAndFirstRankPawns) {
  InitEngineForTests();
  // A black pawn about to promote, and pawns that a set-up left on their
  // last rank: those have nowhere to go.
  LoadFenText("P3k3/8/8/8/8/8/3p4/K6p b - - 0 1");
  std::vector<Listed> all = Generated();
  EXPECT_EQ(Texts(From(all, "d2")),
            (std::vector<std::string>{"d2d1n", "d2d1b", "d2d1r", "d2d1q"}));
  EXPECT_TRUE(From(all, "h1").empty());
  // Turns the move over on the same board; side and xside must change together.
  side = WHITE;
  xside = BLACK;
  EXPECT_TRUE(From(Generated(), "a8").empty());
}

TEST(MoveGen, EnPassantOrderAndScore) {
  InitEngineForTests();
  LoadFenText("4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1");
  std::vector<Listed> all = Generated();
  std::vector<Listed> pawn_moves(all.begin(), all.begin() + 4);
  // The en passant score, 99999, lies just under the 100000 base of the other captures. In the
  // full list these moves directly follow the pawn pushes.
  EXPECT_EQ(pawn_moves, (std::vector<Listed>{{"c5c6", Q, 0}, {"e5e6", Q, 0},
                                             {"c5d6", EP, 99999}, {"e5d6", EP, 99999}}));

  LoadFenText("4k3/8/8/8/3pPp2/8/8/4K3 b - e3 0 1");
  all = Generated();
  EXPECT_EQ(std::vector<Listed>(all.begin(), all.begin() + 4),
            (std::vector<Listed>{{"d4d3", Q, 0}, {"f4f3", Q, 0}, {"d4e3", EP, 99999},
                                 {"f4e3", EP, 99999}}));
}

// En passant only exists when the pawn that double-stepped stands in front
// of an empty target, and never across the board's edge.
TEST(MoveGen, NoEnPassantWithoutItsPawnOrAcrossTheEdge) {
  InitEngineForTests();
  const char* fens[] = {
      "4k3/8/8/p7/7P/8/8/4K3 w - a6 0 1",     // h4 is a6 - 9 across the edge
      "4k3/8/P7/7p/8/8/8/4K3 w - h6 0 1",     // a6 is h6 - 7 across the edge
      "4k3/8/8/2P1P3/8/8/8/4K3 w - d6 0 1",   // no black pawn on d5
      "4k3/8/3n4/2PpP3/8/8/8/4K3 w - d6 0 1", // the target square is occupied
      "4k3/8/8/2PnP3/8/8/8/4K3 w - d6 0 1",   // a knight, not a pawn, on d5
  };
  for (const char* fen : fens) {
    LoadFenText(fen);
    // Both generators are tried on each position, since the full list and the capture list could
    // go wrong separately.
    for (const Listed& m : Generated()) EXPECT_EQ(m.bits & MOVE_EN_PASSANT, 0) << fen << " " << m;
    GenerateCaptures();
    for (const Listed& m : Block(0)) EXPECT_EQ(m.bits & MOVE_EN_PASSANT, 0) << fen << " " << m;
  }
}

TEST(MoveGen, PawnCapturesDoNotWrapAroundTheBoard) {
  InitEngineForTests();
  LoadFenText("4k3/8/8/8/8/8/P6n/4K3 w - - 0 1");  // h2 is a2 + 7
  EXPECT_EQ(Texts(From(Generated(), "a2")), (std::vector<std::string>{"a2a3", "a2a4"}));
  LoadFenText("4k3/N6p/8/8/8/8/8/4K3 b - - 0 1");  // a7 is h7 - 7
  EXPECT_EQ(Texts(From(Generated(), "h7")), (std::vector<std::string>{"h7h6", "h7h5"}));
}

TEST(MoveGen, RayWalkStopsAtOwnPieceAndAfterOneCapture) {
  InitEngineForTests();
  LoadFenText("7k/8/8/3P4/3R1n2/8/8/7K w - - 0 1");
  // The own pawn on d5 closes the upward ray at once. To the right the walk takes the knight on f4
  // and goes no further; its score is 10 * 2 - 4 + 100000 = 100016.
  EXPECT_EQ(From(Generated(), "d4"),
            (std::vector<Listed>{{"d4e4", 0, 0},
                                 {"d4f4", MOVE_CAPTURE, 10 * KNIGHT - ROOK + 100000},
                                 {"d4c4", 0, 0},
                                 {"d4b4", 0, 0},
                                 {"d4a4", 0, 0},
                                 {"d4d3", 0, 0},
                                 {"d4d2", 0, 0},
                                 {"d4d1", 0, 0}}));
}

TEST(MoveGen, CaptureScoresPutTheBiggestVictimAndSmallestAttackerFirst) {
  InitEngineForTests();
  LoadFenText("3qk3/4P3/1N6/8/8/8/8/3QK3 w - - 0 1");
  std::vector<Listed> all = Generated();
  // Captures `all` by reference, so each reassignment below is seen. A missing move returns 0,
  // which could pass for a quiet score, hence the explicit failure.
  auto score_of = [&](const char* text) {
    for (const Listed& m : all)
      if (m.text == text) return m.score;
    ADD_FAILURE() << text << " not generated";
    return 0;
  };
  EXPECT_EQ(score_of("e7d8q"), 1000005);                     // promotion beats any capture
  EXPECT_EQ(score_of("d1d8"), 10 * QUEEN - QUEEN + 100000);  // 100045
  EXPECT_EQ(score_of("b6d7"), 0);                            // quiet: history, zero here
  LoadFenText("3qk3/8/1N6/8/8/8/8/3QK3 w - - 0 1");
  all = Generated();
  EXPECT_EQ(score_of("d1d8"), 100045);
  LoadFenText("4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1");
  all = Generated();
  EXPECT_EQ(score_of("e4d5"), 10 * QUEEN - PAWN + 100000);  // 100049, the highest capture
}

TEST(MoveGen, CaptureListOrder) {
  InitEngineForTests();
  ply = 0;
  GenerateCaptures();
  EXPECT_EQ(ply_end[0], ply_first[0]);
  // With no captures in the starting position the block is empty, and the next ply's block begins
  // where this one does.
  EXPECT_EQ(ply_first[1], ply_first[0]);

  LoadFenText("4k3/8/1n6/n1Pp4/8/8/8/R3K3 w - d6 0 1");
  ply = 0;
  GenerateCaptures();
  // The pawn's capture of a knight scores 10 * 2 - 1 + 100000 = 100019. Unlike in the full list,
  // en passant comes after the rook's capture here.
  EXPECT_EQ(Block(0), (std::vector<Listed>{{"c5b6", PC, 100019},
                                           {"a1a5", MOVE_CAPTURE, 100016},
                                           {"c5d6", EP, 99999}}));
  EXPECT_EQ(ply_first[1], 3);
}

TEST(MoveGen, CastlingIsListedFromTheRightsAlone) {
  InitEngineForTests();
  // Black to move with all rights: only black's two castles, king side first,
  // although pieces stand between king and rooks.
  Play("e2e4");
  std::vector<Listed> all = Generated();
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[all.size() - 2], (Listed{"e8g8", MOVE_CASTLE, 0}));
  EXPECT_EQ(all[all.size() - 1], (Listed{"e8c8", MOVE_CASTLE, 0}));
  // Only the rights change, not the board, so the king-side castle must vanish while the
  // queen-side one stays last.
  castle = CASTLE_BLACK_QUEEN;
  all = Generated();
  EXPECT_EQ(all.back(), (Listed{"e8c8", MOVE_CASTLE, 0}));
  EXPECT_NE(all[all.size() - 2].bits, MOVE_CASTLE);
  castle = 0;
  for (const Listed& m : Generated()) EXPECT_NE(m.bits, MOVE_CASTLE) << m;
}

TEST(MoveGen, QuietScoresComeFromHistoryAtGenerationTime) {
  InitEngineForTests();
  // The table is indexed by from * 64 + to, so e2e4 (12 to 28) uses entry 796. The slots checked
  // below follow from the opening order: pawns fill 0 to 15, two per file, then knights 16 to 19,
  // then castles, which read the history as well.
  history_table[Sq("e2") * 64 + Sq("e4")] = 77;
  history_table[Sq("g1") * 64 + Sq("f3")] = 5;
  history_table[Sq("e1") * 64 + Sq("g1")] = 3;
  std::vector<Listed> all = Generated();
  EXPECT_EQ(all[9], (Listed{"e2e4", D, 77}));
  EXPECT_EQ(all[19], (Listed{"g1f3", 0, 5}));
  EXPECT_EQ(all[20], (Listed{"e1g1", MOVE_CASTLE, 3}));
}

// A slot that held a promotion and then a quiet move must not keep the old
// promotion byte, or the same move would get two ids.
TEST(MoveGen, ReusedSlotsCarryNoStalePromotion) {
  InitEngineForTests();
  LoadFenText("7r/6P1/8/8/8/8/8/k6K w - - 0 1");
  Generated();
  // Proves that slot 0 really held a promotion; without that the id checks below would show
  // nothing.
  ASSERT_EQ(move_list[0].move.promote, KNIGHT);
  NewGame(1);
  Generated();
  EXPECT_EQ(move_list[0].move.id, MakeMoveId(Sq("a2"), Sq("a3"), 0, MOVE_PAWN).id);
  EXPECT_EQ(move_list[3].move.id, MakeMoveId(Sq("b2"), Sq("b4"), 0, D).id);
  EXPECT_STREQ(MoveToText(MakeMoveId(12, 28, 0, 0x18)), "e2e4");
}

// Generation at a deeper ply appends after the lower plies' blocks and
// leaves them intact.
TEST(MoveGen, DeeperPliesFollowOnWithoutTouchingLowerBlocks) {
  InitEngineForTests();
  std::vector<Listed> root = Generated();
  ply = 1;
  LoadFenText("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  // Set again after the load, so that generation writes block 1 whatever the load does to ply.
  ply = 1;
  GenerateMoves();
  EXPECT_EQ(ply_first[1], 22);
  // A bare king on e1 has five moves, so block 1 covers slots 22 to 26 and block 2 starts at 27.
  EXPECT_EQ(ply_end[1], 22 + 5);
  EXPECT_EQ(ply_first[2], 27);
  EXPECT_EQ(Block(0), root);
}
