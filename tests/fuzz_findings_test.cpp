// Inputs that the fuzz targets (tests/fuzz) found to break the engine, each
// replayed here in the normal suite. The same inputs stand in the targets'
// seed corpora under tests/fuzz/corpus, named regress-*.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "board/attack.h"
#include "board/chess960.h"
#include "board/board.h"
#include "board/keys.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "book/book.h"
#include "engine_setup.h"
#include "frontend/config.h"
#include "position_helpers.h"
#include "transcript.h"
#include "search/driver.h"
#include "search/search.h"

namespace {

std::string CorpusFile(const std::string& target, const std::string& name) {
  return ReadFile(std::string(VARNHOLT_SOURCE_DIR) + "/tests/fuzz/corpus/" + target + "/" + name);
}

std::string BookRecord(uint64_t key, uint32_t move) {
  std::string out;
  for (int i = 0; i < 8; ++i) out += static_cast<char>((key >> (8 * i)) & 0xFF);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((move >> (8 * i)) & 0xFF);
  return out + std::string(4, '\0');
}

bool IsGeneratedAndLegal(Move move) {
  ply = 0;
  GenerateMoves();
  for (int i = ply_first[0]; i < ply_end[0]; ++i)
    if (move_list[i].move.id == move.id) return IsLegalMove(move) == 1;
  return false;
}

}  // namespace

// A record's move is four bytes of the file. Offered for the initial
// position, a move from a square off the board, one that promotes to a piece
// code past the king, and a double step without its flag were made as they
// stood (reads and writes outside the board and the key tables, or a game
// without its en-passant square). Each is now passed over and the engine
// searches instead.
TEST(FuzzFindings, BookMovesThePositionDoesNotGenerate) {
  InitEngineForTests();
  const std::string corpus = CorpusFile("book", "regress-book-moves-not-generated.vbk");
  ASSERT_GT(corpus.size(), static_cast<size_t>(BOOK_HEADER_SIZE));
  const struct {
    const char* what;
    uint32_t move;
  } cases[] = {
      {"from a square off the board", MakeMoveId(-100, Sq("e4"), 0, 0).id},
      {"promotion to piece code 7", MakeMoveId(Sq("e2"), Sq("e4"), 7, MOVE_PAWN | MOVE_PROMOTION).id},
      {"double step without its flag", MakeMoveId(Sq("e2"), Sq("e4"), 0, MOVE_PAWN).id},
      {"castle flag on a blocked castle", MakeMoveId(Sq("e1"), Sq("g1"), 0, MOVE_CASTLE).id},
  };
  std::string name = "/tmp/varnholt-fuzz-book-" + std::to_string(getpid()) + ".vbk";
  std::snprintf(book_filename, sizeof book_filename, "%s", name.c_str());
  for (const auto& c : cases) {
    // The corpus input holds every one of these records.
    EXPECT_NE(corpus.find(BookRecord(board_key, c.move)), std::string::npos) << c.what;
    std::ofstream(name, std::ios::binary) << corpus.substr(0, BOOK_HEADER_SIZE)
                                          << BookRecord(board_key, c.move);
    Captured([&] {
      AllocateBook();
      LoadBook(book_filename);
    });
    ASSERT_EQ(book_entries, 1) << c.what;
    Move offered;
    EXPECT_EQ(Captured([&] { offered = ChooseBookMove(); }),
              "Choosing move 1 from 1 possible moves in book.\n")
        << c.what;
    EXPECT_EQ(offered.id, c.move) << c.what;
    max_depth = 1;
    std::string out = Captured([] { SearchBestMove(OUTPUT_XBOARD); });
    EXPECT_NE(pv[0][0].id, c.move) << c.what;
    EXPECT_TRUE(IsGeneratedAndLegal(pv[0][0])) << c.what;
    EXPECT_NE(out.find("in book.\n1 "), std::string::npos) << c.what << ": no search ran\n" << out;
    EXPECT_EQ(hply, 0) << c.what;
    EXPECT_EQ(board_key, ComputeKey()) << c.what;
    Captured(FreeBook);
  }
  std::remove(name.c_str());
}

// "clear" leaves every castling right with an empty board; a king placed off
// e1 then has rights it cannot use, and e1g1 and e1c1 are still generated.
// The search looks ahead in the table with each move's key change before
// making it, and for these the empty e1 was looked up with the empty
// square's colour, past the end of the key table. The corpus input is that
// console session; the position is checked here move by move as well: every
// move's predicted key change is the one making it brings.
TEST(FuzzFindings, CastleClaimedWithoutItsKingAtHome) {
  const std::string session = CorpusFile("console", "regress-castle-without-king-at-home");
  ASSERT_EQ(session, "clear\nK@e2\non\n");
  RunResult run = RunProgram(session);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find("Computer's move: e2"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Assertion"), std::string::npos);

  InitEngineForTests();
  LoadFenText("8/8/8/8/8/8/4K3/8 w - - 0 1");
  castle = CASTLE_ALL;
  board_key = ComputeKey();
  ply = 0;
  GenerateMoves();
  int castles = 0;
  for (int i = ply_first[0]; i < ply_end[0]; ++i) {
    Move m = move_list[i].move;
    uint64_t before = board_key;
    uint64_t change = MoveKeyChange(m);
    if (m.bits & MOVE_CASTLE) ++castles;
    if (!MakeMove(m)) {
      EXPECT_TRUE(m.bits & MOVE_CASTLE) << MoveToText(m);
      continue;
    }
    EXPECT_EQ(board_key, before ^ change) << MoveToText(m);
    TakeBack();
    ply = 0;
  }
  EXPECT_EQ(castles, 2);
}

// A Chess960 FEN with two black kings (e8 and d5): after a white move, Black
// castled with the e8 king while the d5 king, the one every other move is
// held to, stood attacked, and the castle was made. Every move that make
// takes, two plies deep, now leaves its side's first king unattacked.
TEST(FuzzFindings, Chess960CastleBesideASecondKingInCheck) {
  const std::string fen = CorpusFile("fen", "regress-960-castle-second-king.fen");
  InitEngineForTests();
  chess960 = 1;
  LoadFenText(fen.c_str());
  int made = 0;
  int castles = 0;
  ply = 0;
  GenerateMoves();
  for (int i = ply_first[0]; i < ply_end[0]; ++i) {
    if (!MakeMove(move_list[i].move)) continue;
    ASSERT_FALSE(InCheck(xside)) << MoveToText(move_list[i].move);
    GenerateMoves();
    for (int j = ply_first[1]; j < ply_end[1]; ++j) {
      Move reply = move_list[j].move;
      if (reply.bits & MOVE_CASTLE) ++castles;
      if (!MakeMove(reply)) continue;
      ++made;
      EXPECT_FALSE(InCheck(xside)) << MoveToText(move_list[i].move) << " " << MoveToText(reply);
      TakeBack();
    }
    TakeBack();
  }
  chess960 = 0;
  EXPECT_GT(made, 0);
  EXPECT_GT(castles, 0);
}
