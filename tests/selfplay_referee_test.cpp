// The self-play referee: the rules that end a game, the moves it accepts
// from an engine, and the SAN of its game records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/notation.h"
#include "board/san.h"
#include "selfplay/referee.h"
#include "selfplay/sanmove.h"

namespace {

class SelfplayReferee : public ::testing::Test {
 protected:
  void SetUp() override { RefereeInit(); }
  // The variant is the whole process's: the next test plays standard chess.
  void TearDown() override { SetChess960Games(false); }

  // Sets up `fen` and plays the coordinate moves; the rule that ends the
  // game after each ply.
  static std::vector<RuleEnd> Play(const std::string& fen, const std::vector<const char*>& moves) {
    EXPECT_EQ(RefereeSetUp(fen), nullptr) << fen;
    std::vector<RuleEnd> ends;
    for (const char* text : moves) {
      Move m = FindLegalMove(text);
      EXPECT_NE(m.id, 0u) << text;
      EXPECT_TRUE(RefereePlay(m));
      ends.push_back(RuleEndOfGame());
    }
    return ends;
  }
};

TEST_F(SelfplayReferee, MateAndStalemateEndTheGame) {
  std::vector<RuleEnd> fools = Play("", {"f2f3", "e7e5", "g2g4", "d8h4"});
  EXPECT_EQ(fools, (std::vector<RuleEnd>{RULE_NONE, RULE_NONE, RULE_NONE, RULE_CHECKMATE}));
  EXPECT_TRUE(LegalMoves().empty());

  EXPECT_EQ(Play("7k/8/6K1/8/8/8/5Q2/8 w - - 0 1", {"f2f7"}).back(), RULE_STALEMATE);
  // Mate on the hundredth half-move is mate, not a draw.
  EXPECT_EQ(Play("k7/8/1K6/8/8/8/8/7R w - - 99 80", {"h1h8"}).back(), RULE_CHECKMATE);
}

TEST_F(SelfplayReferee, ThreefoldRepetition) {
  std::vector<const char*> knights = {"g1f3", "g8f6", "f3g1", "f6g8"};
  std::vector<const char*> twice = knights;
  twice.insert(twice.end(), knights.begin(), knights.end());
  std::vector<RuleEnd> ends = Play("", twice);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(ends[i], RULE_NONE) << i;
  EXPECT_EQ(ends[7], RULE_THREEFOLD);
}

TEST_F(SelfplayReferee, EnPassantSquareCountsOnlyWhenACaptureThereIsLegal) {
  // After 1. e4 no black pawn can take en passant: the position after
  // 3. Ng1 is the one after 1. e4, and 5. Ng1 makes it the third time.
  std::vector<RuleEnd> ends = Play("", {"e2e4", "g8f6", "g1f3", "f6g8", "f3g1", "g8f6", "g1f3", "f6g8", "f3g1"});
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ends[i], RULE_NONE) << i;
  EXPECT_EQ(ends[8], RULE_THREEFOLD);

  // Here exd6 is possible after ...d5, so that position differs from the
  // same placement after the kings' first and second round trips (plies 5
  // and 9); the first position to come three times is the one after Ke2
  // (plies 2, 6 and 10).
  std::vector<const char*> kings = {"d7d5", "e1e2", "e8e7", "e2e1", "e7e8", "e1e2", "e8e7", "e2e1", "e7e8", "e1e2"};
  ends = Play("4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1", kings);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(ends[i], RULE_NONE) << i;
  EXPECT_EQ(ends[9], RULE_THREEFOLD);
}

TEST_F(SelfplayReferee, FiftyMoveRule) {
  EXPECT_EQ(Play("4k3/8/8/8/8/8/8/R3K3 w - - 98 80", {"a1a2"}).back(), RULE_NONE);
  EXPECT_EQ(Play("4k3/8/8/8/8/8/8/R3K3 w - - 99 80", {"a1a2"}).back(), RULE_FIFTY_MOVES);
  // A pawn move starts the count again.
  EXPECT_EQ(Play("4k3/8/8/8/8/8/P7/R3K3 w - - 99 80", {"a2a3"}).back(), RULE_NONE);
}

TEST_F(SelfplayReferee, DeadMaterial) {
  struct Case {
    const char* fen;
    bool dead;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", true},          // K v K
      {"4k3/8/8/8/8/8/8/4KN2 w - - 0 1", true},         // K+N v K
      {"4k3/8/8/8/8/8/8/4KB2 w - - 0 1", true},         // K+B v K
      {"4kb2/8/8/8/8/8/8/2B1K3 w - - 0 1", true},       // bishops on dark squares
      {"4k1b1/8/8/8/8/8/8/2B1K3 w - - 0 1", false},     // bishops of both colours
      {"4k3/8/8/8/8/8/8/3NKN2 w - - 0 1", false},       // two knights
      {"4kn2/8/8/8/8/8/8/4KB2 w - - 0 1", false},       // bishop v knight
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", false},       // a pawn
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", false},        // a rook
  };
  for (const Case& c : cases) {
    ASSERT_EQ(RefereeSetUp(c.fen), nullptr) << c.fen;
    EXPECT_EQ(DeadMaterial(), c.dead) << c.fen;
    EXPECT_EQ(RuleEndOfGame() == RULE_DEAD_MATERIAL, c.dead) << c.fen;
  }
  // Taking the last piece ends the game at once.
  EXPECT_EQ(Play("4k3/8/8/8/8/8/3n4/4K3 w - - 0 1", {"e1d2"}).back(), RULE_DEAD_MATERIAL);
}

TEST_F(SelfplayReferee, RefusesOpeningsThatCannotBePlayed) {
  EXPECT_EQ(RefereeSetUp(""), nullptr);
  EXPECT_EQ(RefereeSetUp("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"), nullptr);
  const char* refused[] = {
      "rnbqkbnr/pppppppp/8 w",                  // broken text
      "4k3/8/8/8/8/8/8/4R1K1 w - - 0 1",        // black, not to move, in check
      "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",         // stalemate already
      "4k3/8/8/8/8/8/8/R3K3 w - - 100 80",      // fifty moves already
  };
  for (const char* fen : refused) EXPECT_NE(RefereeSetUp(fen), nullptr) << fen;
}

TEST_F(SelfplayReferee, AcceptsOnlyExactCoordinateTextOfLegalMoves) {
  ASSERT_EQ(RefereeSetUp("r3k3/1P6/8/8/8/8/8/R3K2R w KQq - 0 1"), nullptr);
  for (const char* legal : {"b7b8q", "b7b8n", "b7a8r", "e1g1", "e1c1", "a1a8"}) EXPECT_NE(FindLegalMove(legal).id, 0u) << legal;
  const char* refused[] = {"b7b8", "b7b8x", "b7b8Q", "E1G1", "e1g1 ", "e1e3", "a8a1", "a1a9", "", "(none)", "0000"};
  for (const char* text : refused) EXPECT_EQ(FindLegalMove(text).id, 0u) << text;
}

TEST_F(SelfplayReferee, FenCarriesTheMoveNumberOn) {
  Play("4k3/8/8/8/8/8/8/R3K3 b - - 7 40", {"e8e7", "a1a2"});
  EXPECT_EQ(RefereeFen(), "8/4k3/8/8/8/8/R7/4K3 b - - 9 41");
  EXPECT_EQ(StartMoveNumber(), 40);
  EXPECT_EQ(StartSide(), BLACK);
}

TEST_F(SelfplayReferee, SanOfKnownMoves) {
  struct Case {
    const char* fen;
    const char* move;
    const char* san;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1g1", "O-O"},
      {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1c1", "O-O-O"},
      {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "a1a8", "Ra8+"},
      {"4k3/8/8/8/8/8/8/R4RK1 w - - 0 1", "a1d1", "Rad1"},
      {"4k3/8/8/8/8/8/8/R4RK1 w - - 0 1", "f1d1", "Rfd1"},
      {"4k3/R7/8/8/8/8/8/R3K3 w - - 0 1", "a1a4", "R1a4"},
      {"4k3/R7/8/8/8/8/8/R3K3 w - - 0 1", "a7a4", "R7a4"},
      {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1", "a1b2", "Qa1b2"},
      {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1", "c1b2", "Qcb2"},
      {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1", "a3b2", "Q3b2"},
      {"4k3/8/8/8/8/2N5/8/4K1Nr w - - 0 1", "c3e2", "Ne2"},  // the other knight is pinned
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "exd6"},
      {"3r2k1/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", "e8=Q+"},
      {"3r2k1/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7d8q", "exd8=Q+"},
      {"3r2k1/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8n", "e8=N"},
      {"rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2", "d8h4", "Qh4#"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(RefereeSetUp(c.fen), nullptr) << c.fen;
    Move m = FindLegalMove(c.move);
    ASSERT_NE(m.id, 0u) << c.move;
    EXPECT_EQ(SanText(m), c.san) << c.fen << " " << c.move;
  }
}

TEST_F(SelfplayReferee, Chess960CastlesAreTheKingTakingItsOwnRook) {
  // The king on g1 castles king side without moving (the rook to f1); the
  // same position in X-FEN (KQkq for the outermost rooks) and Shredder-FEN.
  const char* const king_on_g1[] = {"1r4kr/pppppppp/8/8/8/8/PPPPPPPP/1R4KR w KQkq - 0 1",
                                    "1r4kr/pppppppp/8/8/8/8/PPPPPPPP/1R4KR w HBhb - 0 1"};
  const char king_on_b1[] = "rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R w HAha - 0 1";
  struct Case {
    const char* fen;
    std::vector<const char*> before;
    const char* move;
    const char* san;  // nullptr: refused
  };
  const Case cases[] = {
      {king_on_g1[0], {}, "g1h1", "O-O"},
      {king_on_g1[0], {}, "g1b1", "O-O-O"},
      {king_on_g1[1], {}, "g1h1", "O-O"},
      {king_on_g1[1], {}, "g1b1", "O-O-O"},
      {king_on_g1[0], {}, "g1f1", "Kf1"},
      {king_on_g1[0], {}, "g1c1", nullptr},  // the king's square after O-O-O is no move
      {"1r4kr/pppppppp/8/8/8/8/PPPPPPPP/1R3RK1 b kq - 1 1", {}, "g8h8", "O-O"},
      {king_on_b1, {}, "b1a1", "O-O-O"},
      {king_on_b1, {}, "b1h1", "O-O"},
      {king_on_b1, {}, "b1c1", "Kc1"},
      {king_on_b1, {}, "b1g1", nullptr},
      // The knight on c1 must make way for the rook from b1 to d1.
      {"nrnkrbbq/pppppppp/8/8/8/8/PPPPPPPP/NRNKRBBQ w KQkq - 0 1", {}, "d1b1", nullptr},
      {"nrnkrbbq/pppppppp/8/8/8/8/PPPPPPPP/NRNKRBBQ w KQkq - 0 1", {"c1d3", "c8d6"}, "d1b1", "O-O-O"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.move);
    SetChess960Games(true);
    Play(c.fen, c.before);
    Move m = FindLegalMove(c.move);
    if (c.san == nullptr) {
      EXPECT_EQ(m.id, 0u);
      continue;
    }
    ASSERT_NE(m.id, 0u);
    EXPECT_EQ(SanText(m), c.san);
    // The SAN reads back as the king taking its rook.
    char token[32];
    std::snprintf(token, sizeof token, "%s", c.san);
    char coordinate[COORDINATE_TEXT_SIZE];
    SanToCoordinate(token, coordinate);
    EXPECT_STREQ(coordinate, c.move);
    // In standard chess the same text is no move: no right survives a king
    // off e1 (and the rooks' files are no castling field).
    SetChess960Games(false);
    if (RefereeSetUp(c.fen) != nullptr) continue;
    Play(c.fen, c.before);
    EXPECT_EQ(FindLegalMove(c.move).id != 0, c.san[0] != 'O');
  }
  // The castle moves both pieces and ends both of white's rights.
  SetChess960Games(true);
  Play(king_on_g1[0], {"g1b1"});
  EXPECT_EQ(RefereeFen(), "1r4kr/pppppppp/8/8/8/8/PPPPPPPP/2KR3R b kq - 1 1");
  Play(king_on_g1[1], {"g1h1"});
  EXPECT_EQ(RefereeFen(), "1r4kr/pppppppp/8/8/8/8/PPPPPPPP/1R3RK1 b kq - 1 1");
}

TEST_F(SelfplayReferee, SanReadsBackAsTheSameMove) {
  // Every legal move of these positions, through the board library's SAN
  // reader: distinct texts, each naming the move it was made from.
  const char* positions[] = {
      "",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1",
  };
  for (const char* fen : positions) {
    ASSERT_EQ(RefereeSetUp(fen), nullptr) << fen;
    std::vector<Move> moves = LegalMoves();
    std::vector<std::string> seen;
    for (Move m : moves) {
      std::string san = SanText(m);
      for (const std::string& other : seen) EXPECT_NE(san, other) << fen;
      seen.push_back(san);
      char token[32];
      std::snprintf(token, sizeof token, "%s", san.c_str());
      char coordinate[COORDINATE_TEXT_SIZE];
      SanToCoordinate(token, coordinate);
      EXPECT_STREQ(coordinate, MoveToText(m)) << fen << " " << san;
      ASSERT_EQ(RefereeSetUp(fen), nullptr);  // the reader generates on the board
    }
  }
}

}  // namespace
