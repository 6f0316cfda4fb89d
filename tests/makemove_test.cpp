#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

#include "board/attack.h"
#include "board/board.h"
#include "board/keys.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "search/newgame.h"
#include "engine_setup.h"
#include "position_helpers.h"

// Makes `text`, checks what `check` wants of the new position, takes the
// move back and checks that everything is as before, key included.
static void MakeCheckTakeBack(const char* text, const std::function<void()>& check) {
  Snapshot before = TakeSnapshot();
  Move m = Find(text);
  ASSERT_NE(m.id, 0u) << text;
  ASSERT_EQ(MakeMove(m), 1) << text;
  EXPECT_EQ(board_key, ComputeKey()) << text;
  EXPECT_EQ(hply, before.hply + 1);
  EXPECT_EQ(side, before.side ^ 1);
  EXPECT_EQ(xside, before.xside ^ 1);
  check();
  TakeBack();
  ply = 0;
  EXPECT_TRUE(before == TakeSnapshot()) << text << " was not taken back exactly";
}

static bool At(const char* square, int piece, int color) {
  return board[Sq(square)].piece == piece && board[Sq(square)].color == color;
}
static bool Empty(const char* square) { return At(square, EMPTY, NO_COLOR); }

TEST(MakeMove, DoubleStepSetsEnPassantAndTakeBackRestores) {
  InitEngineForTests();
  MakeCheckTakeBack("e2e4", [] {
    EXPECT_EQ(ep, Sq("e3"));
    EXPECT_EQ(fifty, 0);
    EXPECT_EQ(castle, CASTLE_ALL);
    EXPECT_EQ(side, BLACK);
    EXPECT_EQ(ply, 1);
    EXPECT_TRUE(At("e4", PAWN, WHITE));
    EXPECT_TRUE(Empty("e2"));
  });
  EXPECT_EQ(board_key, 0x5B28478314A5305EULL);
}

TEST(MakeMove, CastlingMovesTheRookAndTakeBackPutsItHome) {
  InitEngineForTests();
  struct Case {
    const char* move;
    const char* king_to;
    const char* rook_from;
    const char* rook_to;
    int rights_left;
  };
  const Case cases[] = {
      {"e1g1", "g1", "h1", "f1", CASTLE_BLACK_KING | CASTLE_BLACK_QUEEN},
      {"e1c1", "c1", "a1", "d1", CASTLE_BLACK_KING | CASTLE_BLACK_QUEEN},
      {"e8g8", "g8", "h8", "f8", CASTLE_WHITE_KING | CASTLE_WHITE_QUEEN},
      {"e8c8", "c8", "a8", "d8", CASTLE_WHITE_KING | CASTLE_WHITE_QUEEN},
  };
  for (const Case& c : cases) {
    LoadFenText(c.move[1] == '1' ? "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1"
                                 : "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1");
    int color = c.move[1] == '1' ? WHITE : BLACK;
    MakeCheckTakeBack(c.move, [&] {
      EXPECT_TRUE(At(c.king_to, KING, color)) << c.move;
      EXPECT_TRUE(At(c.rook_to, ROOK, color)) << c.move;
      EXPECT_TRUE(Empty(c.rook_from)) << c.move;
      EXPECT_EQ(castle, c.rights_left) << c.move;
      EXPECT_EQ(fifty, 1) << c.move;
    });
  }
}

// Each castle is generated (the right is there); making it is refused when
// a square between king and rook is occupied, or the king is in check,
// crosses or lands on an attacked square. A refusal changes nothing.
TEST(MakeMove, CastlingConditions) {
  InitEngineForTests();
  struct Case {
    const char* fen;
    const char* move;
    int made;
    const char* why;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/4KB1R w K - 0 1", "e1g1", 0, "f1 occupied"},
      {"4k3/8/8/8/8/8/8/4K1nR w K - 0 1", "e1g1", 0, "g1 occupied"},
      {"4k3/4r3/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 0, "king in check"},
      {"4k3/5r2/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 0, "f1 attacked"},
      {"4k3/6r1/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 0, "g1 attacked"},
      {"4k3/7r/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 1, "only h1 attacked"},
      {"4k3/8/8/8/8/8/8/RN2K3 w Q - 0 1", "e1c1", 0, "b1 occupied"},
      {"4k3/8/8/8/8/8/8/R1b1K3 w Q - 0 1", "e1c1", 0, "c1 occupied"},
      {"4k3/8/8/8/8/8/8/R2nK3 w Q - 0 1", "e1c1", 0, "d1 occupied"},
      {"4k3/3r4/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", 0, "d1 attacked"},
      {"4k3/2r5/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", 0, "c1 attacked"},
      {"4k3/1r6/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", 1, "only b1 attacked"},
      {"4k3/r7/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", 1, "only a1 attacked"},
      {"4k2r/8/8/8/8/8/8/4KR2 b k - 0 1", "e8g8", 0, "f8 attacked"},
      {"4k1nr/8/8/8/8/8/8/4K3 b k - 0 1", "e8g8", 0, "g8 occupied"},
      {"r3k3/8/8/8/8/8/8/3RK3 b q - 0 1", "e8c8", 0, "d8 attacked"},
      {"rn2k3/8/8/8/8/8/8/4K3 b q - 0 1", "e8c8", 0, "b8 occupied"},
      {"r3k3/8/8/8/8/8/8/1R2K3 b q - 0 1", "e8c8", 1, "only b8 attacked"},
      {"r3k3/8/8/1B6/8/8/8/4K3 b q - 0 1", "e8c8", 0, "black king in check"},
  };
  for (const Case& c : cases) {
    LoadFenText(c.fen);
    Move m = Find(c.move);
    ASSERT_NE(m.id, 0u) << c.why;
    ASSERT_TRUE(m.bits & MOVE_CASTLE) << c.why;
    Snapshot before = TakeSnapshot();
    EXPECT_EQ(MakeMove(m), c.made) << c.why;
    if (c.made == 0) { EXPECT_TRUE(before == TakeSnapshot()) << c.why; }
    ply = 0;
  }
}

// A right claimed for a king or rook that is not at home (set directly, as
// a placement can leave it) is refused instead of moving pieces that are
// not there; the key check therefore never sees a half-made castle.
TEST(MakeMove, CastleWithoutKingOrRookAtHomeIsRefused) {
  InitEngineForTests();
  const char* fens[] = {
      "4k3/8/8/8/8/8/8/4K3 w - - 0 1",   // no rook on h1
      "4k3/8/8/8/8/8/8/3K3R w - - 0 1",  // king on d1
      "4k3/8/8/8/8/8/8/4K2r w - - 0 1",  // the rook on h1 is black
      "4k3/8/8/8/8/8/8/4K2B w - - 0 1",  // a bishop on h1
      "4k3/8/8/8/8/8/8/4Q2R w - - 0 1",  // a queen on e1
  };
  for (const char* fen : fens) {
    LoadFenText(fen);
    castle = CASTLE_WHITE_KING;
    board_key = ComputeKey();
    // A queen on e1 has its own e1g1; the castle is the list's last move.
    ply = 0;
    GenerateMoves();
    Move m = move_list[ply_end[0] - 1].move;
    ASSERT_EQ(m.id, MakeMoveId(Sq("e1"), Sq("g1"), 0, MOVE_CASTLE).id) << fen;
    Snapshot before = TakeSnapshot();
    EXPECT_EQ(MakeMove(m), 0) << fen;
    EXPECT_TRUE(before == TakeSnapshot()) << fen;
  }
}

TEST(MakeMove, CapturesAndMovesOnCornersRemoveRights) {
  InitEngineForTests();
  LoadFenText("r3k2r/8/8/8/8/8/1B6/R3K2R w KQkq - 0 1");
  // The rook of h8 becomes a knight by placement: the right stays (placing
  // changes no rights), and taking the knight must still remove it.
  PlacePiece("n@h8");
  ASSERT_EQ(castle, CASTLE_ALL);
  MakeCheckTakeBack("b2h8", [] { EXPECT_EQ(castle, CASTLE_ALL & ~CASTLE_BLACK_KING); });
  MakeCheckTakeBack("h1h8", [] {
    EXPECT_EQ(castle, CASTLE_WHITE_QUEEN | CASTLE_BLACK_QUEEN);
  });
  MakeCheckTakeBack("a1a2", [] { EXPECT_EQ(castle, CASTLE_ALL & ~CASTLE_WHITE_QUEEN); });
  MakeCheckTakeBack("e1e2", [] { EXPECT_EQ(castle, CASTLE_BLACK_KING | CASTLE_BLACK_QUEEN); });
  MakeCheckTakeBack("a1a8", [] {
    EXPECT_EQ(castle, CASTLE_WHITE_KING | CASTLE_BLACK_KING);
  });
}

TEST(MakeMove, PromotionAndTakeBack) {
  InitEngineForTests();
  LoadFenText("3r3k/4P3/8/8/8/8/8/4K3 w - - 7 30");
  MakeCheckTakeBack("e7e8n", [] {
    EXPECT_TRUE(At("e8", KNIGHT, WHITE));
    EXPECT_TRUE(Empty("e7"));
    EXPECT_EQ(fifty, 0);
  });
  MakeCheckTakeBack("e7d8r", [] { EXPECT_TRUE(At("d8", ROOK, WHITE)); });
  EXPECT_TRUE(At("d8", ROOK, BLACK));
  EXPECT_TRUE(At("e7", PAWN, WHITE));
  EXPECT_EQ(fifty, 7);
}

TEST(MakeMove, EnPassantAndTakeBack) {
  InitEngineForTests();
  LoadFenText("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  MakeCheckTakeBack("e5d6", [] {
    EXPECT_TRUE(At("d6", PAWN, WHITE));
    EXPECT_TRUE(Empty("d5"));
    EXPECT_TRUE(Empty("e5"));
    EXPECT_EQ(ep, NO_EP);
  });
  LoadFenText("4k3/8/8/8/4Pp2/8/8/4K3 b - e3 0 1");
  MakeCheckTakeBack("f4e3", [] {
    EXPECT_TRUE(At("e3", PAWN, BLACK));
    EXPECT_TRUE(Empty("e4"));
  });
}

TEST(MakeMove, MovesIntoCheckAreRefusedWithoutAnyChange) {
  InitEngineForTests();
  struct Case {
    const char* fen;
    const char* move;
  };
  const Case cases[] = {
      {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "e2c3"},  // pinned knight
      {"4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", "e1e2"},    // onto an attacked square
      {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "e1f1"},     // along the checking rook's line
      {"4k3/8/8/KPp4r/8/8/8/8 w - c6 0 1", "b5c6"},   // en passant uncovers the rook
      {"4k3/8/8/8/8/8/8/4K2r w - - 0 1", "e1d1"},     // stays in check
  };
  for (const Case& c : cases) {
    LoadFenText(c.fen);
    Move m = Find(c.move);
    ASSERT_NE(m.id, 0u) << c.fen;
    Snapshot before = TakeSnapshot();
    EXPECT_EQ(IsLegalMove(m), 0) << c.fen;
    EXPECT_EQ(MakeMove(m), 0) << c.fen << " " << c.move;
    EXPECT_TRUE(before == TakeSnapshot()) << c.fen;
    EXPECT_EQ(ply, 0);
  }
}

// The key kept move by move is checked against the key computed from the
// board: a mismatch (here a key spoiled by hand) stops the program.
TEST(MakeMove, KeyCheckStopsOnAMismatch) {
  InitEngineForTests();
  Move m = Find("e2e4");
  board_key ^= 1;
  EXPECT_EXIT(
      {
        std::printf("%d", MakeMove(m));
        std::exit(0);
      },
      testing::KilledBySignal(SIGABRT), "");
}

TEST(MakeMove, FiftyMoveClock) {
  InitEngineForTests();
  LoadFenText("4k3/8/8/8/8/8/4P3/R3K3 w - - 10 40");
  MakeCheckTakeBack("a1a5", [] { EXPECT_EQ(fifty, 11); });
  MakeCheckTakeBack("e2e3", [] { EXPECT_EQ(fifty, 0); });
  LoadFenText("4k3/8/8/r7/8/8/8/R3K3 w - - 10 40");
  MakeCheckTakeBack("a1a5", [] { EXPECT_EQ(fifty, 0); });
}

TEST(TakeBack, DoesNothingWithoutARecordOfThisGame) {
  InitEngineForTests();
  Snapshot start = TakeSnapshot();
  TakeBack();
  EXPECT_TRUE(start == TakeSnapshot());

  // Records of an earlier game stay below a loaded position: taking back
  // must not replay them onto a board they do not describe.
  Play("g1f3");
  Play("g8f6");
  Play("f3g1");
  Play("f6g8");
  LoadFenText("4k3/8/8/8/8/8/8/R3K3 w Q - 0 3");
  ASSERT_EQ(hply, 2);
  Snapshot loaded = TakeSnapshot();
  TakeBack();
  EXPECT_TRUE(loaded == TakeSnapshot());
  Play("a1a5");
  TakeBack();
  TakeBack();
  EXPECT_TRUE(loaded == TakeSnapshot());

  // The benchmark position counts 20 half-moves it has no records of.
  LoadBenchPosition();
  Snapshot bench = TakeSnapshot();
  TakeBack();
  EXPECT_TRUE(bench == TakeSnapshot());

  // So does a placement: the moves before it no longer describe the board.
  NewGame(1);
  Play("e2e4");
  PlacePiece("Q@d5");
  Snapshot placed = TakeSnapshot();
  TakeBack();
  EXPECT_TRUE(placed == TakeSnapshot());
}

// A new game after a set-up starts with all its records again: take-backs
// and the legality tests built on them work from its first move.
TEST(TakeBack, WorksAgainInANewGameAfterASetUp) {
  InitEngineForTests();
  LoadBenchPosition();
  NewGame(1);
  Snapshot start = TakeSnapshot();
  Play("e2e4");
  Snapshot after_e4 = TakeSnapshot();
  EXPECT_EQ(CheckGameEnd(), 0);
  EXPECT_TRUE(after_e4 == TakeSnapshot());
  TakeBack();
  EXPECT_TRUE(start == TakeSnapshot());

  LoadFenText("4k3/8/8/8/8/8/8/R3K3 w Q - 0 60");
  NewGame(1);
  Play("d2d4");
  TakeBack();
  EXPECT_TRUE(start == TakeSnapshot());
}

// The undo stack holds 800 records; a move that would need a record past
// its end is refused and changes nothing.
TEST(MakeMove, RefusedWhenTheUndoStackIsFull) {
  InitEngineForTests();
  hply = UNDO_STACK_SIZE - 1;
  PositionSetUp();
  Play("e2e4");
  EXPECT_EQ(hply, UNDO_STACK_SIZE);
  Move m = Find("e7e5");
  ASSERT_NE(m.id, 0u);
  Snapshot full = TakeSnapshot();
  EXPECT_EQ(MakeMove(m), 0);
  EXPECT_TRUE(full == TakeSnapshot());
  TakeBack();
  EXPECT_EQ(hply, UNDO_STACK_SIZE - 1);
  EXPECT_TRUE(At("e2", PAWN, WHITE));
}

// Random set-ups with odd rights, en-passant squares, pawns on their last
// ranks, extra kings and coloured squares without pieces: every move is
// either refused with no change or made with a key that matches the board
// (a mismatch would stop the program), and taken back exactly; the
// search's make, which trusts its running key, does the same.
static void WalkAndCheck(int depth) {
  ply = 0;
  Snapshot before = TakeSnapshot();
  GenerateMoves();
  int first = ply_first[0];
  int end = ply_end[0];
  std::vector<Move> moves;
  for (int i = first; i < end; ++i) moves.push_back(move_list[i].move);
  for (Move m : moves) {
    // The search's make must leave exactly what the checked make leaves,
    // key and undo record included, and refuse the same moves.
    int made_by_search = MakeSearchMove(m);
    Snapshot after_search = TakeSnapshot();
    UndoEntry record_by_search = undo_stack[before.hply];
    if (made_by_search) {
      TakeBack();
      ply = 0;
    }
    if (MakeMove(m) == 0) {
      ASSERT_EQ(made_by_search, 0) << "the search made " << MoveToText(m);
      ASSERT_TRUE(before == TakeSnapshot()) << "refused " << MoveToText(m) << " changed the position";
      continue;
    }
    ASSERT_EQ(made_by_search, 1) << "the search refused " << MoveToText(m);
    ASSERT_TRUE(after_search == TakeSnapshot()) << MoveToText(m) << " made by the search differs";
    const UndoEntry& record = undo_stack[before.hply];
    ASSERT_TRUE(record_by_search.move.id == record.move.id && record_by_search.captured == record.captured &&
                record_by_search.castle == record.castle && record_by_search.ep == record.ep &&
                record_by_search.fifty == record.fifty && record_by_search.key == record.key)
        << MoveToText(m) << ": the search's undo record differs";
    ASSERT_EQ(board_key, ComputeKey());
    ASSERT_EQ(InCheck(side ^ 1), 0) << MoveToText(m) << " left the mover in check";
    if (depth > 1) WalkAndCheck(depth - 1);
    TakeBack();
    ply = 0;
    ASSERT_TRUE(before == TakeSnapshot()) << MoveToText(m) << " was not taken back exactly";
  }
}

TEST(MakeMove, RandomSetUpsStayConsistent) {
  InitEngineForTests();
  std::mt19937 rng(20101007);
  const char letters[] = "PNBRQKpnbrqkx";
  for (int round = 0; round < 2000; ++round) {
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
      for (int file = 0; file < 8; ++file) {
        int r = static_cast<int>(rng() % 100);
        if (r < 25)
          fen += letters[rng() % (sizeof letters - 1)];
        else
          fen += '1';
      }
      if (rank > 0) fen += '/';
    }
    fen += rng() % 2 ? " w - - 0 1" : " b - - 0 1";
    LoadFenText(fen);
    // Rights and en-passant squares as a placement or a bad text could
    // leave them, bypassing the loader's checks.
    castle = static_cast<int>(rng() % 16);
    ep = static_cast<int>(rng() % (SQUARE_COUNT + 1));
    board_key = ComputeKey();
    WalkAndCheck(2);
    if (HasFatalFailure()) {
      ADD_FAILURE() << "position " << fen << " castle " << castle << " ep " << ep;
      return;
    }
  }
}

#ifdef VARNHOLT_CHECKS
// The sanitizer and fuzz builds check the position wherever it changes: a
// piece set out of step with the board, or a key that is not the
// position's, ends the program at the next make, take back or set-up, with
// the check's line on standard output (sent to the death test's stderr).
TEST(ConsistencyCheckDeathTest, ABrokenPositionStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    std::function<void()> act;
    const char* message;
    const char* why;
  };
  const Case cases[] = {
      {[] {
         color_set[WHITE] |= SquareBit(Sq("e4"));
         Play("d2d4");
       },
       "Assertion failed: PieceSetsMatchBoard\\(\\), module board", "make with a phantom square"},
      {[] {
         Play("d2d4");
         undo_stack[0].key ^= 1;
         TakeBack();
       },
       "Assertion failed: PositionIsConsistent\\(\\), module board", "take back to a wrong key"},
      {[] {
         board[Sq("e4")] = BoardSquare{QUEEN, WHITE};
         PositionSetUp();
       },
       "Assertion failed: PositionIsConsistent\\(\\), module board",
       "a set-up that wrote the board without the sets"},
  };
  for (const Case& c : cases) {
    InitEngineForTests();
    EXPECT_DEATH(
        {
          dup2(STDERR_FILENO, STDOUT_FILENO);
          c.act();
        },
        c.message)
        << c.why;
  }
}
#endif
