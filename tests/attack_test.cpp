/*
 * Tests square attacks, check, repetition counting and the game-end verdict, on positions set up
 * for the purpose and on short played games. The tests share the engine's global state (board,
 * ply, hply, fifty), so each starts with InitEngineForTests and then loads a FEN, plays moves or
 * fills the board directly. Attacks are tested twice, with chosen positions and against a slower
 * rule on random boards. The line CheckGameEnd prints is caught with Captured and compared as
 * text.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "board/attack.h"
#include "board/board.h"
#include "board/keys.h"
#include "board/makemove.h"
#include "board/notation.h"
#include "board/setup.h"
#include "search/newgame.h"
#include "engine_setup.h"
#include "position_helpers.h"

TEST(SquareAttacked, EdgeCases) {
  InitEngineForTests();
  struct Case {
    const char* fen;
    const char* square;
    int by;
    int attacked;
    const char* why;
  };
  // Squares count from a1 = 0 along the ranks, so h3 is 23. Adding 9 gives 32, which is a5, and
  // adding 7 gives 30, which is g4: the wrap rows catch a pawn shift made without a file test. The
  // rook rows show that a blocker's own square is attacked whatever its colour, while the square
  // behind it is not.
  const Case cases[] = {
      {"4k3/8/8/8/8/3P4/8/4K3 w - - 0 1", "e4", WHITE, 1, "pawn on d3"},
      {"4k3/8/8/8/8/5P2/8/4K3 w - - 0 1", "e4", WHITE, 1, "pawn on f3"},
      {"4k3/8/8/8/8/4P3/8/4K3 w - - 0 1", "e4", WHITE, 0, "pawn on e3 only pushes"},
      {"4k3/8/8/8/8/7P/8/4K3 w - - 0 1", "a5", WHITE, 0, "h3 + 9 wraps to a5"},
      {"4k3/8/8/8/8/7P/8/4K3 w - - 0 1", "a4", WHITE, 0, "h3 + 7 is g4, not a4"},
      {"4k3/8/8/8/8/P7/8/4K3 w - - 0 1", "h3", WHITE, 0, "a3 + 7 wraps to h3"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e2", BLACK, 0, "nothing black near e2"},
      {"4k3/8/8/3p4/8/8/8/4K3 w - - 0 1", "e4", BLACK, 1, "black pawn d5"},
      {"4k3/8/8/3p4/8/8/8/4K3 w - - 0 1", "d4", BLACK, 0, "black pawn d5 does not push-attack"},
      {"4k3/8/8/8/p7/8/8/4K3 w - - 0 1", "h2", BLACK, 0, "a4 - 9 wraps to h2"},
      {"4k3/8/8/8/7p/8/8/4K3 w - - 0 1", "a4", BLACK, 0, "h4 - 7 wraps to a4"},
      {"4k3/8/8/8/P7/8/8/R3K3 w - - 0 1", "a3", WHITE, 1, "rook a1 through a2"},
      {"4k3/8/8/8/P7/8/8/R3K3 w - - 0 1", "a4", WHITE, 1, "rook a1 onto its own pawn"},
      {"4k3/8/8/8/P7/8/8/R3K3 w - - 0 1", "a5", WHITE, 0, "rook a1 blocked by a4"},
      {"4k3/8/8/8/p7/8/8/R3K3 w - - 0 1", "a4", WHITE, 1, "rook a1 onto the black pawn"},
      {"4k3/8/8/8/p7/8/8/R3K3 w - - 0 1", "a5", WHITE, 0, "rook a1 blocked by black a4"},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "h1", WHITE, 0, "rook a1 blocked by the king"},
      {"4k3/8/8/8/8/8/8/N3K3 w - - 0 1", "b3", WHITE, 1, "knight a1"},
      {"4k3/8/8/8/8/8/8/N3K3 w - - 0 1", "g2", WHITE, 0, "knight a1 never wraps"},
      {"4k3/8/8/8/8/8/8/7N w - - 0 1", "a2", WHITE, 0, "knight h1 never wraps"},
      {"4k3/8/8/8/8/8/8/B3K3 w - - 0 1", "h8", WHITE, 1, "bishop along the long diagonal"},
      {"4k3/8/8/8/8/8/1p6/B3K3 w - - 0 1", "h8", WHITE, 0, "bishop blocked by b2"},
      {"4k3/8/8/8/8/8/8/7B w - - 0 1", "a1", WHITE, 0, "h1 bishop does not wrap"},
      {"4k3/8/8/8/3Q4/8/8/4K3 w - - 0 1", "h8", WHITE, 1, "queen diagonal"},
      {"4k3/8/8/8/3Q4/8/8/4K3 w - - 0 1", "d8", WHITE, 1, "queen file"},
      {"4k3/8/8/8/3Q4/8/8/4K3 w - - 0 1", "e6", WHITE, 0, "queen does not jump"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "f2", WHITE, 1, "king next door"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e3", WHITE, 0, "king two squares off"},
      {"4k3/8/8/8/8/8/8/R2NK3 w - - 0 1", "d1", WHITE, 1, "own knight defended by rook and king"},
  };
  for (const Case& c : cases) {
    LoadFenText(c.fen);
    EXPECT_EQ(SquareAttacked(Sq(c.square), c.by), c.attacked) << c.why;
  }
}

// The attack test reads the piece sets; it must agree with the plain rule
// that walks from every piece of the attacking side.
static int AttackedFromThePieces(int target, int by) {
  for (int s = 0; s < SQUARE_COUNT; ++s) {
    // Empty squares drop out here too, since NO_COLOR matches neither side.
    if (board[s].color != by) continue;
    int piece = board[s].piece;
    if (piece == PAWN) {
      int file = FileOf(s);
      // Plus 7 goes towards the a-file and plus 9 towards the h-file, so the edge file on that
      // side is left out: from a3 (16), 16 + 7 = 23 would be h3. Black mirrors this with -9 and
      // -7.
      if (by == WHITE && ((file != 0 && s + 7 == target) || (file != 7 && s + 9 == target)))
        return 1;
      if (by == BLACK && ((file != 0 && s - 9 == target) || (file != 7 && s - 7 == target)))
        return 1;
      // Pushes are not attacks, so a pawn is finished here and never enters the ray walk.
      continue;
    }
    for (int r = 0; r < ray_count[piece]; ++r)
      for (int k = 0; k < RAY_STEPS; ++k) {
        int t = move_rays[piece][s][r][k];
        // The target is compared before the square's colour is looked at, so a piece standing on
        // it counts as attacked, friend or foe.
        if (t == target) return 1;
        // RAY_END is tested before board[t] is read, because the end mark is not a square. A
        // blocker stops this ray only; the other directions are still walked.
        if (t == RAY_END || board[t].color != NO_COLOR) break;
      }
  }
  return 0;
}

TEST(SquareAttacked, AgreesWithTheRuleFromThePiecesOnRandomBoards) {
  InitEngineForTests();
  // The fixed seed gives the same 500 boards on every run, so a failing round can be repeated.
  std::mt19937 rng(64);
  const int pieces[] = {PAWN, KNIGHT, BISHOP, ROOK, QUEEN, KING};
  for (int round = 0; round < 500; ++round) {
    ClearBoard();
    for (int s = 0; s < SQUARE_COUNT; ++s) {
      // About a quarter of the squares, 16 on average, get a piece. The boards need not be legal:
      // they may hold several kings or none, and pawns on the end ranks.
      if (rng() % 4 != 0) continue;
      board[s].piece = static_cast<int8_t>(pieces[rng() % 6]);
      board[s].color = static_cast<int8_t>(rng() % 2);
    }
    // The squares were written directly, so the piece sets that SquareAttacked reads must be
    // rebuilt before comparing.
    RebuildPieceSets();
    for (int target = 0; target < SQUARE_COUNT; ++target)
      for (int by = WHITE; by <= BLACK; ++by)
        ASSERT_EQ(SquareAttacked(target, by), AttackedFromThePieces(target, by))
            << "round " << round << " target " << target << " by " << by;
  }
}

TEST(InCheck, KingsPresentAndAbsent) {
  InitEngineForTests();
  EXPECT_EQ(InCheck(WHITE), 0);
  EXPECT_EQ(InCheck(BLACK), 0);
  LoadFenText("8/8/8/8/8/8/8/R3K3 w - - 0 1");  // no black king
  EXPECT_EQ(InCheck(BLACK), 0);
  LoadFenText("4k3/8/8/8/8/8/8/4R1K1 w - - 0 1");
  EXPECT_EQ(InCheck(BLACK), 1);
  EXPECT_EQ(InCheck(WHITE), 0);
}

TEST(RepetitionCount, KnightsGoingOutAndBack) {
  InitEngineForTests();
  for (int cycle = 1; cycle <= 3; ++cycle) {
    const char* moves[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (int i = 0; i < 4; ++i) {
      Play(moves[i]);
      // The count leaves out the current position. The fourth move restores the initial position,
      // which stood once before in cycle 1; the first three moves of that cycle reach new
      // positions, hence cycle - 1. In cycle 3 the last move gives 3, and the draw is due.
      int expected = i == 3 ? cycle : cycle - 1;
      EXPECT_EQ(RepetitionCount(), expected) << "cycle " << cycle << " move " << moves[i];
      std::string out = Captured([] { EXPECT_EQ(CheckGameEnd(), 0 + (RepetitionCount() == 3)); });
      if (cycle == 3 && i == 3)
        EXPECT_EQ(out, "1/2-1/2 {Draw by repetition}\n");
      else
        EXPECT_EQ(out, "") << "cycle " << cycle << " move " << moves[i];
    }
  }
}

// The claim counts the position itself: the placement scan also matches
// a placement that came back without the castling rights it had.
TEST(EarlierOccurrences, SameKeyOnlyAndOnlyWithTheSideToMove) {
  InitEngineForTests();
  for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6"}) Play(m);
  EXPECT_EQ(EarlierOccurrences(), 1);
  // The rook trips cost both sides the king-side castling right, so the key after ply 10 is new
  // although the pieces stand as after plies 2 and 6. The last four moves repeat it at ply 14:
  // three earlier placements, but one earlier key.
  for (const char* m : {"h1g1", "h8g8", "g1h1", "g8h8", "f3g1", "f6g8", "g1f3", "g8f6"}) Play(m);
  EXPECT_EQ(RepetitionCount(), 3);  // the placement: twice with rights, twice without
  EXPECT_EQ(EarlierOccurrences(), 1);
  // A placement count of 3 prints nothing here, so the verdict must rest on EarlierOccurrences.
  EXPECT_EQ(Captured([] { CheckGameEnd(); }), "");
  // The position after ply 21 stood after plies 13 and 17 too. It also arose with the rights after
  // plies 1 and 5, which must not count.
  for (const char* m : {"f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8", "g1f3"}) Play(m);
  EXPECT_EQ(EarlierOccurrences(), 2);  // Nf3 against Ng8 without the rights, black to move
  Play("g8f6");
  EXPECT_EQ(EarlierOccurrences(), 3);
  EXPECT_EQ(Captured([] { CheckGameEnd(); }), "1/2-1/2 {Draw by repetition}\n");
}

// After a set-up the records below it belong to another position: the
// count must not read them, or an earlier game's moves would count.
TEST(RepetitionCount, StopsAtTheLastSetUp) {
  InitEngineForTests();
  Play("g1f3");
  Play("g8f6");
  Play("f3g1");
  Play("f6g8");
  LoadFenText("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 20 5");
  // The set-up leaves hply at 4, with the old records below it. Reading those as well would find
  // the initial position once more and give 2 instead of 1 after the next four moves.
  ASSERT_EQ(hply, 4);
  for (const char* m : {"b1c3", "b8c6", "c3b1", "c6b8"}) Play(m);
  EXPECT_EQ(RepetitionCount(), 1);
  for (const char* m : {"b1c3", "b8c6", "c3b1"}) Play(m);
  Move last = Find("c6b8");
  ASSERT_EQ(MakeMove(last), 1);
  ply = 0;
  EXPECT_EQ(RepetitionCount(), 2);
  EXPECT_EQ(Captured([] { CheckGameEnd(); }), "");

  // The bench position has 20 half-moves without records behind it.
  LoadBenchPosition();
  for (const char* m : {"g5f3", "g6e7", "f3g5", "e7g6"}) Play(m);
  EXPECT_EQ(RepetitionCount(), 1);
}

TEST(CheckGameEnd, ResultLines) {
  InitEngineForTests();
  struct Case {
    const char* setup;  // a FEN text, or moves from the initial position
    const char* line;
  };
  // The counter rows pin the threshold: 100 and 250 half-moves draw, 99 does not. The queen
  // position appears with either side to move, since only Black is stalemated in it.
  const Case cases[] = {
      {"f2f3 e7e5 g2g4 d8h4", "0-1 {-Black mates-}\n"},
      {"e2e4 e7e5 f1c4 b8c6 d1h5 g8f6 h5f7", "1-0 {-White mates-}\n"},
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "1/2-1/2 {-Stalemate-}\n"},
      {"8/8/8/8/8/5k2/5p2/5K2 w - - 0 1", "1/2-1/2 {-Stalemate-}\n"},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 100 60", "1/2-1/2 {Draw by fifty move rule}\n"},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 250 60", "1/2-1/2 {Draw by fifty move rule}\n"},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 99 60", ""},
      {"7k/5Q2/6K1/8/8/8/8/8 w - - 0 1", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    // A FEN text has slashes between its ranks; a move list has none.
    if (std::string(c.setup).find('/') != std::string::npos) {
      LoadFenText(c.setup);
    } else {
      NewGame(1);
      std::string moves = c.setup;
      // Each move takes four characters and a blank, hence the step of 5; a promotion letter would
      // not fit.
      for (size_t at = 0; at < moves.size(); at += 5) Play(moves.substr(at, 4).c_str());
    }
    // CheckGameEnd must leave the position as it found it, whatever the verdict.
    Snapshot before = TakeSnapshot();
    int over = 0;
    std::string out = Captured([&] { over = CheckGameEnd(); });
    EXPECT_EQ(out, c.line) << c.setup;
    EXPECT_EQ(over, out.empty() ? 0 : 1) << c.setup;
    EXPECT_TRUE(before == TakeSnapshot()) << c.setup;
    EXPECT_EQ(ply, 0);
  }
}

TEST(CheckGameEnd, FiftyMovesReachedByPlay) {
  InitEngineForTests();
  LoadFenText("4k3/8/8/8/8/8/8/R3K3 w - - 98 60");
  // A quiet rook move takes the counter from 98 to 99, one short of the draw; the king move then
  // makes it 100.
  Play("a1a2");
  EXPECT_EQ(Captured([] { EXPECT_EQ(CheckGameEnd(), 0); }), "");
  Play("e8d8");
  EXPECT_EQ(fifty, 100);
  EXPECT_EQ(Captured([] { EXPECT_EQ(CheckGameEnd(), 1); }),
            "1/2-1/2 {Draw by fifty move rule}\n");
}

// A game that has grown so long that the undo stack could no longer hold a
// search on top of it ends drawn, rather than being taken for a mate or a
// stalemate when the moves can no longer be made.
TEST(CheckGameEnd, GameTooLongForTheUndoStackIsDrawn) {
  InitEngineForTests();
  // hply is placed two below the limit instead of playing that many moves: after e2e4 it is one
  // short and the game goes on, after e7e5 it is there.
  hply = UNDO_STACK_SIZE - MAX_PLY - 2;
  PositionSetUp();
  Play("e2e4");
  EXPECT_EQ(Captured([] { EXPECT_EQ(CheckGameEnd(), 0); }), "");
  Play("e7e5");
  EXPECT_EQ(hply, UNDO_STACK_SIZE - MAX_PLY);
  EXPECT_EQ(Captured([] { EXPECT_EQ(CheckGameEnd(), 1); }), "1/2-1/2 {Draw by game length}\n");

  // A real result on the same move still wins over the length.
  LoadFenText("rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2");
  // One below the limit, so the mating move itself reaches it and both endings apply at once.
  hply = UNDO_STACK_SIZE - MAX_PLY - 1;
  PositionSetUp();
  Play("d8h4");
  EXPECT_EQ(Captured([] { CheckGameEnd(); }), "0-1 {-Black mates-}\n");
}
