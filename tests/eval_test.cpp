// Static evaluation: the figures the evaluation is defined by, and the
// limit that keeps its scores off the mate scores.
#include <gtest/gtest.h>

#include "board/board.h"
#include "engine_setup.h"
#include "eval/eval.h"

TEST(Evaluate, InitialPositionIsLevelForEitherSide) {
  InitEngineForTests();
  EXPECT_EQ(Evaluate(), 0);
  EXPECT_EQ(material[WHITE], 3780);
  EXPECT_EQ(material[BLACK], 3780);
  EXPECT_EQ(endgame, 0);
  EXPECT_EQ(PawnStructure(WHITE), 70);
  EXPECT_EQ(PawnStructure(BLACK), 70);
  side = BLACK;
  xside = WHITE;
  EXPECT_EQ(Evaluate(), 0);
}

// White Ke1, Pa2 against Ke8: material 80, pawn structure 430 (isolated
// -30, +400 for no enemy pawns, +60 for six pairs of empty files), king term
// -15 for each side (three directions off the board).
TEST(Evaluate, KingAndPawnEndgameTerms) {
  InitEngineForTests();
  LoadFenText("4k3/8/8/8/8/8/P7/4K3 w - - 0 1");
  EXPECT_EQ(Evaluate(), 510);
  EXPECT_EQ(endgame, 1);
  EXPECT_EQ(PawnStructure(WHITE), 430);
  EXPECT_EQ(PawnStructure(BLACK), 0);
  EXPECT_EQ(KingSafety(WHITE), -15);
  EXPECT_EQ(KingSafety(BLACK), -15);
  side = BLACK;
  xside = WHITE;
  EXPECT_EQ(Evaluate(), -510);
}

TEST(Evaluate, EndgameStartsStrictlyBelow1200) {
  InitEngineForTests();
  struct Case {
    const char* fen;
    int endgame;
  };
  const Case cases[] = {
      {"3qk3/8/8/8/8/8/8/3QKN2 w - - 0 1", 1},   // black has 900
      {"3qkn2/8/8/8/8/8/8/3QKN2 w - - 0 1", 0},  // both exactly 1200
      {"3qkn2/8/8/8/8/8/8/3QKB2 w - - 0 1", 0},  // 1200 against 1220
      {"3qkn2/7p/8/8/8/8/8/3QKN2 w - - 0 1", 0},
  };
  for (const Case& c : cases) {
    LoadFenText(c.fen);
    Evaluate();
    EXPECT_EQ(endgame, c.endgame) << c.fen;
  }
}

TEST(PawnStructure, DoubledIsolatedAndAdjacentFiles) {
  InitEngineForTests();
  struct Case {
    const char* fen;
    int white;
  };
  // Black keeps a pawn on h7 so the no-enemy-pawn bonus stays out. Pairs of
  // files both without white pawns earn +10 each: a, b/a, c/b, d/c, g/f, h/g.
  const Case cases[] = {
      {"4k3/7p/8/8/8/4P3/4P3/4K3 w - - 0 1", -50 - 30 + 60},   // doubled, isolated
      {"4k3/7p/8/8/4P3/4P3/4P3/4K3 w - - 0 1", -100 - 30 + 60},  // tripled, isolated
      {"4k3/7p/8/8/4P3/4P3/8/4K3 w - - 0 1", -50 - 30 + 60},     // isolated once per file
      // d2 e2 side by side: e/d +10, a b/a c/b g/f h/g +50; no isolation
      {"4k3/7p/8/8/8/8/3PP3/4K3 w - - 0 1", 10 + 50},
      // d2 e4: ranks two apart, so e/d earns nothing
      {"4k3/7p/8/8/4P3/8/3P4/4K3 w - - 0 1", 50},
  };
  for (const Case& c : cases) {
    LoadFenText(c.fen);
    ScanPawns();
    EXPECT_EQ(PawnStructure(WHITE), c.white) << c.fen;
  }
}

TEST(PawnStructure, SideWithoutPawnsScoresNothing) {
  InitEngineForTests();
  LoadFenText("4k3/pppppppp/8/8/8/8/8/4K3 w - - 0 1");
  ScanPawns();
  EXPECT_EQ(PawnStructure(WHITE), 0);
}

TEST(ScanPawns, RecordsMostAdvancedPawnPerFile) {
  InitEngineForTests();
  LoadFenText("4k3/4p3/8/4p3/8/8/8/4K3 w - - 0 1");
  ScanPawns();
  EXPECT_EQ(pawn_rank[BLACK][5], 3);  // e5 is relative rank 3 for black
  EXPECT_EQ(pawns_on_file[BLACK][5], 2);
  EXPECT_EQ(pawn_rank[WHITE][5], NO_PAWN_RANK);
  EXPECT_EQ(pawn_rank[BLACK][0], NO_PAWN_RANK);
  EXPECT_EQ(pawns_on_file[BLACK][9], 0);
}

TEST(KingSafety, EdgesAttacksAndOwnPieces) {
  InitEngineForTests();
  struct Case {
    const char* fen;
    int white;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/K7 w - - 0 1", -25},            // corner: five directions off the board
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", -15},           // edge: three
      {"4k3/8/8/8/4K3/8/8/8 w - - 0 1", 0},             // centre, nothing near
      {"4k3/8/8/8/4K3/r7/8/8 w - - 0 1", -45},          // rook on a3 sweeps d3 e3 f3
      {"4k3/8/8/8/4K3/3P4/8/8 w - - 0 1", 10},          // own pawn on d3
      {"4k3/8/8/8/4K3/r2P4/8/8 w - - 0 1", -15 + 10},   // the pawn on d3 is hit and shields e3 f3
  };
  for (const Case& c : cases) {
    LoadFenText(c.fen);
    EXPECT_EQ(KingSafety(WHITE), c.white) << c.fen;
  }
}

// Without a white king only black's king term and table entry count: black
// e8 is on the edge (-15) and reads 0 from the endgame table.
TEST(KingSafety, MissingKingScoresNothing) {
  InitEngineForTests();
  LoadFenText("4k3/8/8/8/8/8/8/8 w - - 0 1");
  EXPECT_EQ(KingSafety(WHITE), 0);
  EXPECT_EQ(Evaluate(), 15);
}

// Nine queens and more: the score stops at the limit, far from the mate
// scores, for either side to move; the material term itself is not cut.
TEST(Evaluate, AbsurdMaterialStopsAtTheStaticLimit) {
  InitEngineForTests();
  LoadFenText("4k3/8/8/8/8/Q7/QQQQBBNN/QQQQRRK1 w - - 0 1");
  EXPECT_EQ(Evaluate(), STATIC_SCORE_LIMIT);
  EXPECT_GT(material[WHITE], STATIC_SCORE_LIMIT);
  side = BLACK;
  xside = WHITE;
  EXPECT_EQ(Evaluate(), -STATIC_SCORE_LIMIT);
  LoadFenText("qqqqrrk1/qqqqbbnn/q7/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(Evaluate(), -STATIC_SCORE_LIMIT);
}
