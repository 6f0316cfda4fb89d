/*
 * Checks the text side of the board code on known positions: moves as coordinate text, the printed
 * diagram and move lists, single-piece placement, FEN loading, the benchmark position and the
 * reading of SAN words. The tests work on global state (board, side, castle, ep, hply, ply,
 * board_key), so those that touch it begin with InitEngineForTests(). Two checks recur: board_key,
 * which the program keeps as it goes, must equal a fresh ComputeKey(), and a snapshot taken before
 * a step must equal one taken after it. Tests that generate moves set ply to 0 first, then read
 * move_list up to ply_end[0].
 */
#include <gtest/gtest.h>

#include <string>

#include "board/attack.h"
#include "board/board.h"
#include "board/keys.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/san.h"
#include "engine_setup.h"
#include "position_helpers.h"
#include "board/setup.h"
#include "search/newgame.h"
#include "search/ttable.h"

TEST(MoveText, CoordinateTextOfMoves) {
  InitEngineForTests();
  // A castle is written as the king's own two-square step, and a promotion gets a lower-case piece
  // letter whichever side moves: the pawn reaching a1 gives "b2a1q".
  EXPECT_STREQ(MoveToText(MakeMoveId(Sq("e1"), Sq("g1"), 0, MOVE_CASTLE)), "e1g1");
  EXPECT_STREQ(MoveToText(MakeMoveId(Sq("e7"), Sq("e8"), KNIGHT, 0x30)), "e7e8n");
  EXPECT_STREQ(MoveToText(MakeMoveId(Sq("b2"), Sq("a1"), QUEEN, 0x31)), "b2a1q");
  EXPECT_STREQ(MoveToText(MakeMoveId(Sq("h7"), Sq("h8"), BISHOP, 0x30)), "h7h8b");
  // No piece need be able to make the move, since the text comes from the squares alone.
  EXPECT_STREQ(MoveToText(MakeMoveId(Sq("a1"), Sq("h8"), 0, 0)), "a1h8");
  // The text lives in one buffer: a later call overwrites it.
  const char* first = MoveToText(MakeMoveId(Sq("e7"), Sq("e8"), ROOK, 0x30));
  MoveToText(MakeMoveId(Sq("a2"), Sq("a3"), 0, MOVE_PAWN));
  // The pointer from the first call now reads as the second move, so a caller that needs two texts
  // at once must copy the first.
  EXPECT_STREQ(first, "a2a3");
}

// The test is of a word's shape, not its sense: "ab12" and "12ab" pass although neither names two
// squares. Case matters at the end, as "e7e8q" passes and "e2e4Q" does not.
TEST(MoveText, IsCoordinateText) {
  struct Case {
    const char* word;
    int expected;
  };
  const Case cases[] = {
      {"e2e4", 1}, {"e7e8q", 1}, {"a1h8", 1}, {"Nf3", 0},    {"exd5", 0}, {"e8=Q", 0},
      {"O-O", 0},  {"0-0", 0},   {"e4", 0},   {"a1b2c3", 0}, {"", 0},     {"e2e4Q", 0},
      {"ab12", 1}, {"12ab", 1},  {"e2-e4", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(IsCoordinateText(c.word), c.expected) << c.word;
}

// White's pawn on e7 can step to e8 or take the rook on d8, so one pawn gives two groups of
// promotions that differ only in the piece chosen.
TEST(MoveText, MatchMoveTextPicksPromotionsByLetter) {
  InitEngineForTests();
  LoadFenText("3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1");
  struct Case {
    const char* text;
    int promote;
    int bits;
  };
  // A missing letter means a queen, and so does one that names no promotion piece, as the k in
  // "e7e8k". The captures on d8 carry 0x31 where the straight steps carry 0x30.
  const Case cases[] = {
      {"e7e8", QUEEN, 0x30},  {"e7e8q", QUEEN, 0x30}, {"e7e8n", KNIGHT, 0x30},
      {"e7e8b", BISHOP, 0x30}, {"e7e8r", ROOK, 0x30},  {"e7e8k", QUEEN, 0x30},
      {"e7d8n", KNIGHT, 0x31}, {"e7d8", QUEEN, 0x31},
  };
  for (const Case& c : cases) {
    Move m = MatchMoveText(c.text);
    // The text is read two characters at a time, from-square then to-square, and the whole id is
    // compared, so wrong flag bits fail as surely as a wrong square.
    EXPECT_EQ(m.id, MakeMoveId(Sq(c.text), Sq(c.text + 2), c.promote, c.bits).id) << c.text;
    // Matching must leave ply where it was, or the next search or move list would start from the
    // wrong depth.
    EXPECT_EQ(ply, 0);
  }
  // An id of 0 means no match. Here the pawn would go backwards, the king would go two squares up,
  // f8 has nothing to take, and the rest are cut short or name squares off the board.
  for (const char* none : {"e7e6", "e1e3", "e7f8", "", "e7", "z9e8", "e7e9", "e1"})
    EXPECT_EQ(MatchMoveText(none).id, 0u) << none;
}

TEST(Display, InitialDiagram) {
  InitEngineForTests();
  std::string expected =
      "\n\n"
      "\t8  r n b q k b n r \n"
      "\t7  p p p p p p p p \n"
      "\t6  . . . . . . . . \n"
      "\t5  . . . . . . . . \n"
      "\t4  . . . . . . . . \n"
      "\t3  . . . . . . . . \n"
      "\t2  P P P P P P P P \n"
      "\t1  R N B Q K B N R \n"
      "\n\t   a b c d e f g h\n\n\n";
  EXPECT_EQ(Captured(PrintBoard), expected);
}

// The knight on e2 is pinned by the rook on e7. The full list has ten moves, four by the king and
// six by the knight; the legal one keeps the king's four.
TEST(Display, LegalListLeavesOutMovesIntoCheck) {
  InitEngineForTests();
  LoadFenText("4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1");
  Snapshot before = TakeSnapshot();
  ply = 0;
  GenerateMoves();
  std::string all = Captured([] { PrintMoveList(0); });
  EXPECT_EQ(all,
            "\nPossible Moves:\ne1f1 e1d1 e1f2 e1d2 e2g3 e2g1 e2c3 e2c1 e2f4 e2d4 \n"
            "Total Moves: 10\n\n");
  // The list is generated afresh at ply 0, so the second printing does not depend on what the
  // first left behind.
  ply = 0;
  GenerateMoves();
  std::string legal = Captured([] { PrintMoveList(1); });
  EXPECT_EQ(legal, "\nPossible Moves:\ne1f1 e1d1 e1f2 e1d2 \nTotal Moves: 4\n\n");
  // Leaving out moves into check must not disturb the position or the ply.
  EXPECT_TRUE(before == TakeSnapshot());
  EXPECT_EQ(ply, 0);
}

TEST(Placement, PlacesReplacesAndRefuses) {
  InitEngineForTests();
  ClearBoard();
  // The key is first brought in line with the emptied board, so the comparisons below judge what
  // PlacePiece does to it.
  board_key = ComputeKey();
  EXPECT_EQ(Captured([] { PlacePiece("k@e8"); }), "");
  EXPECT_EQ(board[Sq("e8")].piece, KING);
  EXPECT_EQ(board[Sq("e8")].color, BLACK);
  EXPECT_EQ(board_key, ComputeKey());
  // The letter's case gives the colour. Placing on an occupied square must take the old king out
  // of the key as well as put the queen in, or the key would no longer match the board.
  PlacePiece("Q@e8");
  EXPECT_EQ(board[Sq("e8")].piece, QUEEN);
  EXPECT_EQ(board[Sq("e8")].color, WHITE);
  EXPECT_EQ(board_key, ComputeKey());
  PlacePiece("P-d4");  // the second character is not looked at
  EXPECT_EQ(board[Sq("d4")].piece, PAWN);

  Snapshot before = TakeSnapshot();
  // Bad letters, and squares off the board or missing: nothing changes.
  for (const char* word : {"X@e4", "x@e4", "@e4", "1@e4", "K@i1", "K@a9", "K@a0", "K@`1", "K@",
                           "K@e", "k@E4", "@", "K@@@"}) {
    // The words miss the board narrowly on purpose: i is just past h, the backquote is the
    // character just before a, and ranks 0 and 9 lie on either side of 1 to 8. An upper-case file
    // letter is refused too.
    EXPECT_EQ(Captured([&] { PlacePiece(word); }), "Invalid syntax\n") << word;
    EXPECT_TRUE(before == TakeSnapshot()) << word;
  }
}

// Placing a piece keeps the side to move, castling rights, en-passant square and hply. TakeBack()
// then has nothing to undo: taking e2e4 back on a board edited since could restore pieces wrongly.
TEST(Placement, KeepsTheStateButStartsANewHistory) {
  InitEngineForTests();
  Play("e2e4");
  PlacePiece("n@e5");
  EXPECT_EQ(side, BLACK);
  EXPECT_EQ(castle, CASTLE_ALL);
  EXPECT_EQ(ep, Sq("e3"));
  EXPECT_EQ(hply, 1);
  EXPECT_EQ(board_key, ComputeKey());
  Snapshot placed = TakeSnapshot();
  TakeBack();
  EXPECT_TRUE(placed == TakeSnapshot());
}

TEST(Fen, ReadsAllFields) {
  InitEngineForTests();
  // hply becomes the full-move number less one, whichever side is to move. Black to move at move 1
  // therefore loads as 0, although playing e2e4 gives an hply of 1.
  LoadFenText("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  EXPECT_EQ(side, BLACK);
  EXPECT_EQ(xside, WHITE);
  EXPECT_EQ(castle, CASTLE_ALL);
  EXPECT_EQ(ep, Sq("e3"));
  EXPECT_EQ(fifty, 0);
  EXPECT_EQ(hply, 0);
  EXPECT_EQ(board[Sq("e4")].piece, PAWN);
  EXPECT_EQ(board[Sq("e2")].color, NO_COLOR);
  EXPECT_EQ(board_key, ComputeKey());
  // The same position reached by play has the same key.
  NewGame(1);
  Play("e2e4");
  uint64_t played = board_key;
  LoadFenText("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  // Equal keys need the side, the castling rights and the en-passant square to be hashed alike by
  // both routes; otherwise table entries and repetitions would not match between them.
  EXPECT_EQ(board_key, played);

  // The castling letters may come in any order. Move number 30 gives an hply of 29.
  LoadFenText("r3k2r/8/8/8/8/8/8/R3K2R w qkQK - 12 30");
  EXPECT_EQ(castle, CASTLE_ALL);
  EXPECT_EQ(fifty, 12);
  EXPECT_EQ(hply, 29);
  LoadFenText("r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1");
  EXPECT_EQ(castle, 0);
  LoadFenText("r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1");
  EXPECT_EQ(castle, CASTLE_WHITE_KING | CASTLE_BLACK_QUEEN);
}

// A FEN text sets up what the same text in a file does.
TEST(Fen, TextAndFileGiveTheSamePosition) {
  InitEngineForTests();
  for (const char* fen : {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
                          "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 7 12",
                          "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", "xk6/8/8/9/8/8/8/4K3 q"}) {
    LoadFenText(fen);
    Snapshot from_file = TakeSnapshot();
    // The board goes back to the initial position in between, so a match cannot come from what the
    // file load left there. The last text is malformed on purpose: both routes must read bad input
    // alike as well.
    NewGame(1);
    SetUpFEN(fen, 1);
    EXPECT_TRUE(from_file == TakeSnapshot()) << fen;
    EXPECT_EQ(game_start_hply, hply) << fen;
  }
}

TEST(Fen, MissingFileLeavesAnEmptyBoard) {
  InitEngineForTests();
  StoreTable(board_key, 0, BOUND_EXACT, 33);
  Play("e2e4");
  // The load reports failure with 0, but the old game is gone by then. What remains is an empty
  // board with White to move and a matching key, not the position after e2e4.
  EXPECT_EQ(LoadFEN("/nonexistent/folder/position.fen"), 0);
  for (int s = 0; s < SQUARE_COUNT; ++s) {
    EXPECT_EQ(board[s].piece, EMPTY);
    EXPECT_EQ(board[s].color, NO_COLOR);
  }
  EXPECT_EQ(side, WHITE);
  EXPECT_EQ(hply, 0);
  EXPECT_EQ(board_key, ComputeKey());
  // A load starts a new game: the table is cleared too.
  EXPECT_EQ(ProbeTable(0x5B28478314A5305EULL, 0, -1, 1), TT_NO_SCORE);
}

// Rights whose king or rook is not at home are dropped on loading, so a
// castle never moves pieces that are not there.
TEST(Fen, DropsRightsTheBoardCannotHave) {
  InitEngineForTests();
  struct Case {
    const char* fen;
    int castle;
  };
  // Each right needs its own king and its own rook at home. With a black rook on h1 and a white
  // one on h8, both sides keep the queen side only; with a black king on e1, White loses both
  // rights although its rooks are at home.
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1", 0},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", CASTLE_ALL},
      {"r3k2r/8/8/8/8/8/8/R4K1R w KQkq - 0 1", CASTLE_BLACK_KING | CASTLE_BLACK_QUEEN},
      {"r3k2r/8/8/8/8/8/8/4K2R w KQkq - 0 1", CASTLE_WHITE_KING | 12},
      {"1r2k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 3 | CASTLE_BLACK_KING},
      {"r3k2R/8/8/8/8/8/8/R3K2r w KQkq - 0 1", CASTLE_WHITE_QUEEN | CASTLE_BLACK_QUEEN},
      {"r3k2r/8/8/8/8/8/8/R3k2R w KQkq - 0 1", CASTLE_BLACK_KING | CASTLE_BLACK_QUEEN},
  };
  for (const Case& c : cases) {
    LoadFenText(c.fen);
    EXPECT_EQ(castle, c.castle) << c.fen;
    EXPECT_EQ(board_key, ComputeKey()) << c.fen;
    // Every listed castle can be tried without breaking the position.
    ply = 0;
    GenerateMoves();
    for (int i = 0; i < ply_end[0]; ++i) {
      if (!(move_list[i].move.bits & MOVE_CASTLE)) continue;
      // MakeMove() gives zero for a move it refuses, and such a move must not be taken back. The
      // key is checked after either outcome.
      if (MakeMove(move_list[i].move)) TakeBack();
      ply = 0;
      EXPECT_EQ(board_key, ComputeKey()) << c.fen;
    }
  }
}

// Texts that do not fit the board or the field buffers are read as far as
// they go; nothing outside the board or the buffers is written, and the key
// always matches the position.
TEST(Fen, HostileTexts) {
  InitEngineForTests();
  struct Case {
    std::string fen;
    int side, castle, ep, fifty, hply;
    const char* why;
  };
  // Forty letters overrun a field's buffer. The part that fits still counts, so as a side word it
  // means White, but the numbers after it are not reached: "3 7" would give a fifty of 3 and an
  // hply of 6, and both stay 0.
  const std::string long_word(40, 'w');
  // The numbers are clamped. The fifty-move count is held to 0..100, so -7 gives 0 and 2147483647
  // gives 100. hply is the move number less one, not below 0, so 5000 gives 4999; its upper end
  // stays MAX_PLY plus LOADED_GAME_ROOM short of UNDO_STACK_SIZE, so 50000 is cut to that.
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/4K3", WHITE, 0, NO_EP, 0, 0, "no fields at all: white to move"},
      {"4k3/8/8/8/8/8/8/4K3 b", BLACK, 0, NO_EP, 0, 0, "only the side"},
      {"4k3/8/8/8/8/8/8/4K3 b - -", BLACK, 0, NO_EP, 0, 0, "no move numbers"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 5 0", WHITE, 0, NO_EP, 5, 0, "full-move number 0"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 5 -40", WHITE, 0, NO_EP, 5, 0, "negative full-move number"},
      {"4k3/8/8/8/8/8/8/4K3 w - - -7 9", WHITE, 0, NO_EP, 0, 8, "negative clock"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 2147483647 2147483647", WHITE, 0, NO_EP, 100, UNDO_STACK_SIZE - MAX_PLY - LOADED_GAME_ROOM,
       "numbers at the end of the int range"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 5000", WHITE, 0, NO_EP, 0, 4999, "a very late move number"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 50000", WHITE, 0, NO_EP, 0, UNDO_STACK_SIZE - MAX_PLY - LOADED_GAME_ROOM,
       "a move number past the longest game"},
      {"4k3/8/8/8/8/8/8/4K3 w - z9 0 1", WHITE, 0, NO_EP, 0, 0, "en-passant square off the board"},
      {"4k3/8/8/8/8/8/8/4K3 w - e 0 1", WHITE, 0, NO_EP, 0, 0, "half an en-passant square"},
      {"4k3/8/8/8/8/8/8/4K3 w - e3extra 0 1", WHITE, 0, Sq("e3"), 0, 0, "long en-passant word"},
      {"4k3/8/8/8/8/8/8/4K3 " + long_word + " - - 3 7", WHITE, 0, NO_EP, 0, 0,
       "side word longer than its buffer"},
      {"4k3/8/8/8/8/8/8/4K3 b " + long_word + " - 3 7", BLACK, 0, NO_EP, 0, 0,
       "castling word longer than its buffer"},
      {"xk6/8/8/8/8/8/8/4K3 w - - 0 1", WHITE, 0, NO_EP, 0, 0, "a letter that names no piece"},
      {"4k3/8/8/8/8/8/8/4K3 x - - 0 1", BLACK, 0, NO_EP, 0, 0, "a side word neither w nor b"},
      {"4k3/8/8/8/8/8/8/4K3 W - - 0 1", BLACK, 0, NO_EP, 0, 0, "only a lower-case w is white"},
      {"4k3/8/8/8/8/8/8/4K3 white - - 0 1", WHITE, 0, NO_EP, 0, 0, "a word that begins with w"},
  };
  for (const Case& c : cases) {
    LoadFenText(c.fen);
    EXPECT_EQ(side, c.side) << c.why;
    EXPECT_EQ(xside, c.side ^ 1) << c.why;
    EXPECT_EQ(castle, c.castle) << c.why;
    EXPECT_EQ(ep, c.ep) << c.why;
    EXPECT_EQ(fifty, c.fifty) << c.why;
    EXPECT_EQ(hply, c.hply) << c.why;
    EXPECT_EQ(board_key, ComputeKey()) << c.why;
    // The white king comes last in each placement, so finding it on e1 shows the placement was
    // read to its end whatever follows it.
    EXPECT_EQ(board[Sq("e1")].piece, KING) << c.why;
  }
  // The unknown letter leaves a coloured square without a piece.
  LoadFenText("xk6/8/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(board[Sq("a8")].piece, EMPTY);
  EXPECT_EQ(board[Sq("a8")].color, BLACK);
}

TEST(Fen, PlacementOffTheBoardIsPassedOver) {
  InitEngineForTests();
  // Too many files, too many ranks, a digit that runs past the edge, and a
  // very long text: only squares on the board are written.
  const std::string cases[] = {
      "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk/8/8/8/8/8/8/4K3 w - - 0 1",
      "4k3/8/8/8/8/8/8/4K3/QQQQQQQQ/RRRRRRRR/8 w - - 0 1",
      "99999999k/8/8/8/8/8/8/4K3 w - - 0 1",
      "4k3/8/8/8/8/8/8/4K3" + std::string(600, '/') + "Q w - - 0 1",
      "4k3" + std::string(600, '9') + "/8/8/8/8/8/8/4K3 w - - 0 1",
  };
  for (const std::string& fen : cases) {
    LoadFenText(fen);
    int pieces = 0;
    // Squares are counted by colour, not by piece, so a coloured square without a piece would
    // count too.
    for (int s = 0; s < SQUARE_COUNT; ++s) pieces += board[s].color != NO_COLOR;
    // The first text gives the most: eight kings on the eighth rank and one on e1, nine in all.
    EXPECT_LE(pieces, 10) << fen.substr(0, 60);
    EXPECT_EQ(board_key, ComputeKey());
    ply = 0;
    GenerateMoves();
    // Making and taking back the generated moves shows that even boards with many kings, or with
    // one missing, can be played on.
    for (int i = 0; i < ply_end[0]; ++i)
      if (MakeMove(move_list[i].move)) TakeBack();
  }
  LoadFenText(cases[0]);
  // Squares 56 to 63 are the eighth rank, the first one a FEN names. The surplus kings must not
  // run on into the next.
  for (int f = 0; f < 8; ++f) EXPECT_EQ(board[56 + f].piece, KING);
  LoadFenText(cases[1]);
  EXPECT_EQ(board[Sq("e1")].piece, KING);
  // The queens and rooks come after the eighth rank of the text, so none may land on the first
  // rank or wrap round to it.
  EXPECT_EQ(board[Sq("a1")].color, NO_COLOR);
}

// Only the first 256 bytes of a file are read.
TEST(Fen, ReadsTheFirst256BytesOnly) {
  InitEngineForTests();
  const std::string placement = "4k3/8/8/8/8/8/8/4K3";
  // The placement is 19 characters, so 235 spaces put the b at character 255, inside the limit. In
  // the second text 237 spaces push it to 257, where it is not read and White is to move by
  // default.
  std::string within = placement + std::string(256 - placement.size() - 2, ' ') + "b";
  LoadFenText(within + " - - 0 1");
  EXPECT_EQ(side, BLACK);
  std::string beyond = placement + std::string(256 - placement.size(), ' ') + "b - - 0 1";
  LoadFenText(beyond);
  EXPECT_EQ(side, WHITE);
  LoadFenText(std::string(5000, '8'));
  EXPECT_EQ(board_key, ComputeKey());
}

TEST(Bench, SetsUpTheBenchmarkPosition) {
  InitEngineForTests();
  StoreTable(0x1234, 0, BOUND_EXACT, 17);
  Play("e2e4");
  // The game after e2e4 must leave no trace: the snapshot has to match that of the same position
  // loaded as FEN, where move 21 gives an hply of 20.
  LoadBenchPosition();
  Snapshot bench = TakeSnapshot();
  LoadFenText("1rb2rk1/p4ppp/1p1qp1n1/3n2N1/2pP4/2P3P1/PPQ2PBP/R1B1R1K1 w - - 0 21");
  Snapshot loaded = TakeSnapshot();
  EXPECT_TRUE(bench == loaded);
  LoadBenchPosition();
  EXPECT_EQ(side, WHITE);
  EXPECT_EQ(castle, 0);
  EXPECT_EQ(ep, NO_EP);
  EXPECT_EQ(fifty, 0);
  EXPECT_EQ(hply, 20);
  EXPECT_EQ(ply, 0);
  // Unlike a load, the bench position leaves the table alone.
  NewGame(0);
  // The entry is stored again because the FEN load above cleared the table. Its exact score of 17
  // lies inside the window of -100 to 100, so the probe returns it as it is.
  StoreTable(0x1234, 0, BOUND_EXACT, 17);
  LoadBenchPosition();
  EXPECT_EQ(ProbeTable(0x1234, 0, -100, 100), 17);
}

// The cases fall into three outcomes: a coordinate move, an empty result with a message, and an
// empty result without one for scraps such as "e", "+" and "e9".
TEST(San, ConvertsToCoordinateText) {
  InitEngineForTests();
  struct Case {
    const char* fen;  // nullptr: the initial position
    const char* san;
    const char* coordinate;
    const char* message;
  };
  const char* ill = "ERROR!!! PGN file is ill-formed!\n";
  const char* promo = "3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1";
  // Knights on b4 and f4 both reach d3, so a file letter must choose between them; a bare "Nd3" is
  // not refused but gives b4d3.
  const char* knights = "r3k2r/8/8/8/1N3N2/8/8/RN2K2R w KQkq - 0 1";
  // A closing + or # is dropped, while ! and ? make the word ill-formed. Castling takes its rank
  // from the side to move. "d8=Q" fails because the e7 pawn reaches d8 only by capture, which SAN
  // writes with the pawn's file.
  const Case cases[] = {
      {nullptr, "Nf3", "g1f3", ""},
      {nullptr, "e4", "e2e4", ""},
      {nullptr, "e3", "e2e3", ""},
      {nullptr, "Nf3+", "g1f3", ""},
      {nullptr, "Nc3#", "b1c3", ""},
      {nullptr, "O-O", "e1g1", ""},
      {nullptr, "0-0-0", "e1c1", ""},
      {nullptr, "Zf3", "", "Piece not found, PGN Error!\n"},
      {nullptr, "Nd4", "", ill},
      {nullptr, "e4!", "", ill},
      {nullptr, "Nf3?!", "", ill},
      {nullptr, "e", "", ""},
      {nullptr, "+", "", ""},
      {nullptr, "e9", "", ""},
      {nullptr, "xd5", "", "Piece not found, PGN Error!\n"},
      {nullptr, "e2e4", "e2e4", ""},
      {nullptr, "e2xe4", "e2e4", ""},
      {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", "O-O", "e8g8", ""},
      {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", "0-0-0", "e8c8", ""},
      {promo, "exd8=Q", "e7d8q", ""},
      {promo, "exd8=N", "e7d8n", ""},
      {promo, "e8=Q", "e7e8q", ""},
      {promo, "e8=R+", "e7e8r", ""},
      {promo, "d8=Q", "", ill},
      {knights, "Nbd3", "b4d3", ""},
      {knights, "Nfd3", "f4d3", ""},
      {knights, "Nd3", "b4d3", ""},
      {knights, "N1c3", "b1c3", ""},
      {knights, "N4c2", "b4c2", ""},
      {knights, "Rhf1", "h1f1", ""},
      {knights, "Ra1a8", "a1a8", ""},
      {knights, "Rxa8", "a1a8", ""},
      {knights, "Kd2", "e1d2", ""},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "exd6", "e5d6", ""},
      {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "R1e2", "", ill},
      {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "Rae2", "", ill},
  };
  for (const Case& c : cases) {
    if (c.fen)
      LoadFenText(c.fen);
    else
      NewGame(1);
    char token[64];
    // The conversion gets a writable copy, since a string literal must not be changed.
    std::snprintf(token, sizeof token, "%s", c.san);
    char out[COORDINATE_TEXT_SIZE];
    // The buffer is filled with a letter first, so an empty result passes only if the conversion
    // really ended the string at its start.
    std::memset(out, 'Z', sizeof out);
    std::string printed = Captured([&] { SanToCoordinate(token, out); });
    EXPECT_STREQ(out, c.coordinate) << c.san;
    EXPECT_EQ(printed, c.message) << c.san;
  }
}

// The console hands over words of up to 255 characters; none of these
// names a move.
TEST(San, LongTokensStayInsideTheirBuffers) {
  InitEngineForTests();
  // Each built by appending: GCC 12 takes a text put before a long string
  // (its insert) for a copy that may overlap, and warns.
  for (std::string token :
       {std::string(255, 'N'), std::string(254, 'a').append("x"), std::string("N").append(253, 'x').append("f3"),
        std::string(250, '=').append("Qe8"), std::string("e").append(254, '=')}) {
    // The copy may be altered by the conversion, while the token stays whole for the failure
    // message.
    std::string buffer = token;
    char out[COORDINATE_TEXT_SIZE];
    Captured([&] { SanToCoordinate(buffer.data(), out); });
    EXPECT_STREQ(out, "") << token.substr(0, 8);
  }
}

// The answer goes by the piece on the from-square, not by the side to move: Black's h7 pawn
// reaches g6 with White to move. A pawn's diagonal counts even when empty, as d3 does from e2.
TEST(San, CanReach) {
  InitEngineForTests();
  EXPECT_EQ(CanReach(Sq("g1"), Sq("f3")), 1);
  EXPECT_EQ(CanReach(Sq("g1"), Sq("e2")), 0);  // own pawn there
  EXPECT_EQ(CanReach(Sq("e4"), Sq("e5")), 0);  // empty square
  EXPECT_EQ(CanReach(Sq("d1"), Sq("d3")), 0);  // blocked by d2
  EXPECT_EQ(CanReach(Sq("e2"), Sq("e3")), 0);  // a pawn reaches its diagonals only
  EXPECT_EQ(CanReach(Sq("e2"), Sq("d3")), 1);
  EXPECT_EQ(CanReach(Sq("a2"), Sq("h2")), 0);  // no wrap
  EXPECT_EQ(CanReach(Sq("h7"), Sq("g6")), 1);
  EXPECT_EQ(CanReach(Sq("h7"), Sq("a6")), 0);
}
