// Real PGN collections through the compiler: the ECO classification file of
// pgn-extract (written by others) and the opening lines the build turns into
// the shipped book. Each is checked move by move against pgn-extract's own
// reading of the same file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "book/book.h"
#include "book/compiler.h"
#include "search/newgame.h"
#include "book_oracle.h"
#include "engine_setup.h"
#include "transcript.h"

namespace fs = std::filesystem;

namespace {

const char ECO_PGN[] = "/usr/share/pgn-extract/eco.pgn";
const std::string OPENINGS_PGN = std::string(VARNHOLT_SOURCE_DIR) + "/book/openings.pgn";
const std::string SHIPPED_BOOK = std::string(VARNHOLT_SOURCE_DIR) + "/run/varnholt.vbk";
const std::string SHIPPED_INI = std::string(VARNHOLT_SOURCE_DIR) + "/run/varnholt_5_00.ini";

struct Compiled {
  int result = -1;
  std::string output;
  std::string bytes;
};

Compiled CompileFile(const std::string& pgn, int ply_limit) {
  std::string book = (fs::temp_directory_path() / ("varnholt-collection-" + std::to_string(getpid()) + ".vbk")).string();
  Compiled c;
  testing::internal::CaptureStdout();
  c.result = CompileBook(pgn.c_str(), book.c_str(), ply_limit);
  std::fflush(stdout);
  c.output = testing::internal::GetCapturedStdout();
  c.bytes = ReadFile(book);
  std::remove(book.c_str());
  return c;
}

int CountOccurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

void ExpectNoComplaint(const std::string& output) {
  EXPECT_EQ(output.find("ERROR!!!"), std::string::npos) << output;
  EXPECT_EQ(output.find("Piece not found"), std::string::npos) << output;
}

void RequirePgnExtract(const std::string& pgn) {
  ASSERT_TRUE(fs::exists(pgn)) << pgn << " is missing: install Debian's pgn-extract (apt-get install pgn-extract)";
  ASSERT_TRUE(fs::exists(PGN_EXTRACT)) << PGN_EXTRACT
                                       << " is missing: install Debian's pgn-extract (apt-get install pgn-extract)";
}

// Compiles `pgn` with each limit and compares every record with the game
// replayed from pgn-extract's coordinate moves.
void ExpectSameAsPgnExtract(const std::string& pgn, const std::vector<int>& limits, size_t least_games) {
  InitEngineForTests();
  auto games = PgnExtractGames(pgn);
  ASSERT_GE(games.size(), least_games) << "pgn-extract read too few games from " << pgn;
  for (int limit : limits) {
    Compiled c = CompileFile(pgn, limit);
    ASSERT_EQ(c.result, 1);
    ExpectNoComplaint(c.output);
    EXPECT_EQ(CountOccurrences(c.output, "Assertion failed"), 0) << c.output;
    std::vector<BookRecord> expected = ExpectedRecords(FirstPlies(games, limit));
    std::vector<BookRecord> records = ParseBookRecords(c.bytes);
    ASSERT_EQ(records.size(), expected.size()) << "ply limit " << limit;
    for (size_t i = 0; i < records.size(); ++i)
      ASSERT_EQ(records[i], expected[i]) << "record " << i << ", ply limit " << limit;
    EXPECT_NE(c.output.find("Successfully parsed " + std::to_string(games.size()) + " games in "),
              std::string::npos);
  }
}

}  // namespace

TEST(BookCollections, EcoClassificationFileMatchesPgnExtract) {
  RequirePgnExtract(ECO_PGN);
  // Minimal SAN throughout: two Fegatello lines (8...Nb4, 8...Ne7) move the
  // knight on c6 while the one on d5, earlier in square order, is pinned.
  ExpectSameAsPgnExtract(ECO_PGN, {20, 3}, 2000);
}

TEST(BookCollections, ShippedOpeningLinesAreLegalAndRecordedWhole) {
  RequirePgnExtract(OPENINGS_PGN);
  ExpectSameAsPgnExtract(OPENINGS_PGN, {20}, 200);
}

TEST(ShippedBook, IsTheCompiledOpeningLines) {
  InitEngineForTests();
  ASSERT_TRUE(fs::exists(SHIPPED_BOOK)) << "the build compiles " << SHIPPED_BOOK;
  Compiled c = CompileFile(OPENINGS_PGN, 20);
  EXPECT_TRUE(ReadFile(SHIPPED_BOOK) == c.bytes) << SHIPPED_BOOK << " is not the book of " << OPENINGS_PGN;
}

// The moves the book holds for the position after `moves` (coordinate text).
static std::multiset<std::string> BookMovesAfter(const std::vector<BookRecord>& book,
                                                 const std::vector<std::string>& moves) {
  NewGame(0);
  for (const std::string& m : moves) MakeMove(MatchMoveText(m.c_str()));
  uint64_t key = board_key;
  NewGame(0);
  std::multiset<std::string> found;
  for (const BookRecord& r : book) {
    if (r.key != key) continue;
    Move m;
    m.id = r.move;
    found.insert(MoveToText(m));
  }
  return found;
}

TEST(ShippedBook, RunPlaysBookMovesForBothSides) {
  InitEngineForTests();
  ASSERT_TRUE(fs::exists(SHIPPED_BOOK)) << "the build compiles " << SHIPPED_BOOK;
  std::string bytes = ReadFile(SHIPPED_BOOK);
  std::vector<BookRecord> book = ParseBookRecords(bytes);
  // As `make run` starts: the shipped INI names the book in the same folder.
  Fixture run_folder = {{"varnholt_5_00.ini", ReadFile(SHIPPED_INI)}, {"varnholt.vbk", bytes}};

  struct Turn {
    std::string input;
    std::vector<std::string> before;  // the moves made before the computer's
  };
  const Turn turns[] = {{"on\nexit\n", {}}, {"e2e4\non\nexit\n", {"e2e4"}}, {"d2d4\non\nexit\n", {"d2d4"}}};
  for (const Turn& t : turns) {
    std::multiset<std::string> choices = BookMovesAfter(book, t.before);
    ASSERT_FALSE(choices.empty());
    RunResult r = RunProgram(t.input, run_folder);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.output.find("Book size: " + std::to_string(book.size()) + "\tBook memory footprint: "),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("Opening book varnholt.vbk loaded!"), std::string::npos) << r.output;
    int k = 0;
    int count = 0;
    size_t at = r.output.find("Choosing move ");
    ASSERT_NE(at, std::string::npos) << r.output;
    ASSERT_EQ(std::sscanf(r.output.c_str() + at, "Choosing move %d from %d possible moves in book.", &k, &count), 2);
    EXPECT_EQ(static_cast<size_t>(count), choices.size());
    EXPECT_GE(k, 1);
    EXPECT_LE(k, count);
    at = r.output.find("Computer's move: ");
    ASSERT_NE(at, std::string::npos) << r.output;
    char played[8] = {};
    ASSERT_EQ(std::sscanf(r.output.c_str() + at, "Computer's move: %7s", played), 1);
    EXPECT_GT(choices.count(played), 0u) << "not a book move: " << played;
  }
}
