// Polyglot books: the key on the format's published positions, the move
// codes (castling as king takes rook, a king taking an enemy rook,
// promotions), the weighted choice (weights past one byte included), and
// the books of Debian's polyglot itself, move for move and weight for
// weight, castling rights one by one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/keys.h"
#include "board/notation.h"
#include "board/san.h"
#include "book/book.h"
#include "book/polyglot.h"
#include "search/newgame.h"
#include "engine_setup.h"
#include "position_helpers.h"
#include "transcript.h"

namespace fs = std::filesystem;

namespace {

const char POLYGLOT[] = "/usr/games/polyglot";

struct PgEntry {
  uint64_t key;
  uint16_t move;
  uint16_t weight;
};

std::string PolyglotBytes(const std::vector<PgEntry>& entries) {
  std::string out;
  for (const PgEntry& e : entries) {
    for (int i = 7; i >= 0; --i) out += static_cast<char>((e.key >> (8 * i)) & 0xFF);
    out += static_cast<char>(e.move >> 8);
    out += static_cast<char>(e.move & 0xFF);
    out += static_cast<char>(e.weight >> 8);
    out += static_cast<char>(e.weight & 0xFF);
    out += std::string(4, '\0');  // learn
  }
  return out;
}

// A book file written to a scratch path and loaded as start-up loads one.
std::string LoadPolyglotFile(const std::string& path) {
  return Captured([&] {
    AllocateBookFor(path.c_str());
    LoadBook(path.c_str());
  });
}

std::string ScratchBin(const std::string& what) {
  return (fs::temp_directory_path() / ("varnholt-" + what + "-" + std::to_string(getpid()) + ".bin")).string();
}

uint16_t Code(const char* from, const char* to, int promotion = 0) {
  return static_cast<uint16_t>(promotion << 12 | Sq(from) << 6 | Sq(to));
}

}  // namespace

// The test keys that the format's description publishes.
TEST(PolyglotBook, KeysOfThePublishedPositions) {
  struct Case {
    const char* fen;
    uint64_t key;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0x463b96181691fc9cULL},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 0x823c9b50fd114196ULL},
      {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", 0x0756b94461c50fb0ULL},
      {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2", 0x662fafb965db29d4ULL},
      {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 0x22a48b5a8e47ff78ULL},
      {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR b kq - 0 3", 0x652a607ca3f242c1ULL},
      {"rnbq1bnr/ppp1pkpp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR w - - 0 4", 0x00fdd303c946bdd9ULL},
      {"rnbqkbnr/p1pppppp/8/8/PpP4P/8/1P1PPPP1/RNBQKBNR b KQkq c3 0 3", 0x3c8123ea7b067637ULL},
      {"rnbqkbnr/p1pppppp/8/8/P6P/R1p5/1P1PPPP1/1NBQKBNR b Kkq - 0 4", 0x5c3f9b829b279560ULL},
  };
  InitEngineForTests();
  for (const Case& c : cases) {
    LoadFenText(c.fen);
    EXPECT_EQ(PolyglotKey(), c.key) << c.fen;
  }
  // The same keys when the moves are played: the en-passant file counts
  // only beside a pawn that could take.
  NewGame(1);
  const char* moves[] = {"e2e4", "d7d5", "e4e5", "f7f5", "e1e2", "e8f7"};
  const uint64_t keys[] = {0x823c9b50fd114196ULL, 0x0756b94461c50fb0ULL, 0x662fafb965db29d4ULL,
                           0x22a48b5a8e47ff78ULL, 0x652a607ca3f242c1ULL, 0x00fdd303c946bdd9ULL};
  for (int i = 0; i < 6; ++i) {
    Play(moves[i]);
    EXPECT_EQ(PolyglotKey(), keys[i]) << "after " << moves[i];
  }
}

TEST(PolyglotBook, MoveCodes) {
  struct Case {
    const char* fen;
    uint16_t code;
    const char* move;  // "" for none
    bool castling;
  } cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", Code("e1", "h1"), "e1g1", true},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", Code("e1", "a1"), "e1c1", true},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", Code("e8", "h8"), "e8g8", true},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", Code("e8", "a8"), "e8c8", true},
      {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", Code("e1", "h1"), "", false},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", Code("e1", "f1"), "e1f1", false},
      // A king that takes an enemy rook beside it captures; only its own
      // rook's square means castling.
      {"4k3/8/8/8/8/8/8/4Kr2 w - - 0 1", Code("e1", "f1"), "e1f1", false},
      {"r3k2r/8/8/8/8/8/8/R2rK2R w KQkq - 0 1", Code("e1", "d1"), "e1d1", false},
      {"r3k2r/8/8/8/8/8/8/R3Kr1R w KQkq - 0 1", Code("e1", "f1"), "e1f1", false},
      {"r3kR1r/8/8/8/8/8/8/R3K3 b kq - 0 1", Code("e8", "f8"), "e8f8", false},
      {"3Rk3/8/8/8/8/8/8/4K3 b - - 0 1", Code("e8", "d8"), "e8d8", false},
      {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", Code("b7", "b8", 1), "b7b8n", false},
      {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", Code("b7", "b8", 4), "b7b8q", false},
      {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", Code("b7", "b8"), "", false},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, "", false},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", Code("e4", "e5"), "", false},
  };
  InitEngineForTests();
  for (const Case& c : cases) {
    LoadFenText(c.fen);
    Move m = PolyglotMoveToMove(c.code);
    EXPECT_EQ(m.id != 0 ? std::string(MoveToText(m)) : std::string(), c.move) << c.fen << " code " << c.code;
    EXPECT_EQ((m.bits & MOVE_CASTLE) != 0, c.castling) << c.fen << " code " << c.code;
    if (c.move[0] != '\0' && !c.castling && board[m.to].piece != EMPTY) {
      EXPECT_NE(m.bits & MOVE_CAPTURE, 0) << c.fen << " code " << c.code;
    }
  }
}

// Moves are drawn by their weight; a move of weight 0, one of another
// position and one that is not legal here are never drawn.
TEST(PolyglotBook, ChoiceFollowsTheWeights) {
  InitEngineForTests();
  uint64_t start = PolyglotKey();
  std::string path = ScratchBin("weights");
  std::ofstream(path, std::ios::binary) << PolyglotBytes({{start, Code("e2", "e4"), 3},
                                                           {start, Code("d2", "d4"), 1},
                                                           {start, Code("c2", "c4"), 0},
                                                           {start, Code("e2", "e5"), 9},
                                                           {start ^ 1, Code("g1", "f3"), 50}});
  std::string loaded = LoadPolyglotFile(path);
  EXPECT_NE(loaded.find("Book size: 5\t"), std::string::npos) << loaded;
  EXPECT_NE(loaded.find("Opening book " + path + " loaded!"), std::string::npos) << loaded;
  EXPECT_EQ(book_entries, 5);
  std::map<std::string, int> drawn;
  const int draws = 4000;
  std::string said;
  for (int i = 0; i < draws; ++i) {
    said = Captured([&] { ++drawn[MoveToText(ChooseBookMove())]; });
  }
  EXPECT_EQ(said.substr(said.find(" from ")), " from 2 possible moves in book.\n");
  EXPECT_EQ(drawn.size(), 2u);
  EXPECT_NEAR(drawn["e2e4"], draws * 3 / 4, draws / 20);
  EXPECT_NEAR(drawn["d2d4"], draws / 4, draws / 20);
  // Past the book's positions, no move.
  Play("a2a3");
  EXPECT_EQ(ChooseBookMove().id, 0u);
  std::remove(path.c_str());
}

// Weights are 16 bits: 300 against 100 is drawn 3:1, not cut to a byte.
TEST(PolyglotBook, WeightsAboveOneByte) {
  InitEngineForTests();
  uint64_t start = PolyglotKey();
  std::string path = ScratchBin("heavy");
  std::ofstream(path, std::ios::binary) << PolyglotBytes({{start, Code("e2", "e4"), 300},
                                                           {start, Code("d2", "d4"), 100}});
  LoadPolyglotFile(path);
  std::remove(path.c_str());
  ASSERT_EQ(book_entries, 2);
  Move offered[4];
  int weights[4];
  ASSERT_EQ(PolyglotBookMoves(OpeningBook, book_entries, offered, weights, 4), 2);
  EXPECT_EQ(weights[0] + weights[1], 400);
  // A fixed seed, and 40,000 draws: e2e4's share is 0.75 with a standard
  // deviation of 0.0022, and a weight cut to 255 or 44 would give 0.72 or
  // 0.31.
  SeedRandom(20261215);
  book_quiet = 1;
  const int draws = 40000;
  int e4 = 0;
  for (int i = 0; i < draws; ++i) e4 += std::string(MoveToText(ChooseBookMove())) == "e2e4";
  book_quiet = 0;
  EXPECT_NEAR(static_cast<double>(e4) / draws, 0.75, 0.01);
}

// Keys of positions where a side holds one castling right only, and the
// castling moves made then: every position of games that walk the rooks
// away one by one has its key in the book that polyglot's make-book
// compiles from them, with the game's move offered there.
TEST(PolyglotBook, CastlingRightsOneByOneAgreeWithPolyglot) {
  if (access(POLYGLOT, X_OK) != 0) GTEST_SKIP() << "Debian's polyglot is not installed";
  std::string book = ScratchBin("castling");
  std::string pgn = TestDataPath("polyglot_castling.pgn");
  std::string make = std::string(POLYGLOT) + " make-book -pgn '" + pgn + "' -bin '" + book +
                     "' -min-game 1 >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  InitEngineForTests();
  LoadPolyglotFile(book);
  std::remove(book.c_str());
  ASSERT_GT(book_entries, 0);
  std::set<int> rights_seen;
  int positions = 0;
  std::istringstream lines(ReadFile(pgn));
  std::string line;
  NewGame(0);
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '[') continue;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
      if (word.back() == '.') continue;  // a move number
      if (word == "1-0" || word == "0-1" || word == "1/2-1/2" || word == "*") {
        NewGame(0);
        continue;
      }
      char token[32];
      std::snprintf(token, sizeof token, "%s", word.c_str());
      char coordinate[COORDINATE_TEXT_SIZE];
      SanToCoordinate(token, coordinate);
      ply = 0;
      rights_seen.insert(castle);
      Move offered[64];
      int weights[64];
      const int count = PolyglotBookMoves(OpeningBook, book_entries, offered, weights, 64);
      std::vector<std::string> texts;
      for (int i = 0; i < count; ++i) texts.push_back(MoveToText(offered[i]));
      EXPECT_NE(std::find(texts.begin(), texts.end(), std::string(coordinate)), texts.end())
          << "rights " << castle << ", " << word << " before " << line;
      ++positions;
      Play(coordinate);
    }
  }
  EXPECT_GT(positions, 60);
  // Each right alone for one side, beside each state of the other side's.
  for (int one : {CASTLE_WHITE_KING, CASTLE_WHITE_QUEEN}) {
    EXPECT_TRUE(rights_seen.count(one | CASTLE_BLACK_KING | CASTLE_BLACK_QUEEN)) << one;
    EXPECT_TRUE(rights_seen.count(one)) << one;
  }
  for (int one : {CASTLE_BLACK_KING, CASTLE_BLACK_QUEEN}) {
    EXPECT_TRUE(rights_seen.count(one | CASTLE_WHITE_KING | CASTLE_WHITE_QUEEN)) << one;
    EXPECT_TRUE(rights_seen.count(one)) << one;
  }
}

// A book that polyglot's make-book compiles from a PGN file of our own:
// every position that polyglot's dump-book lists, with the moves and their
// shares, is what this book reader offers there, no more and no fewer.
TEST(PolyglotBook, ReadsTheBooksOfPolyglotItself) {
  if (access(POLYGLOT, X_OK) != 0) GTEST_SKIP() << "Debian's polyglot is not installed";
  std::string book = ScratchBin("made");
  std::string pgn = TestDataPath("polyglot_lines.pgn");
  std::string make = std::string(POLYGLOT) + " make-book -pgn '" + pgn + "' -bin '" + book +
                     "' -min-game 1 >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  InitEngineForTests();
  LoadPolyglotFile(book);
  ASSERT_GT(book_entries, 0);
  ASSERT_EQ(book_format, BOOK_FORMAT_POLYGLOT);

  // Our key of each listed position -> the moves listed there with their
  // percentages.
  std::map<uint64_t, std::map<std::string, int>> listed;
  std::map<uint64_t, std::string> where;
  for (const char* color : {"white", "black"}) {
    std::string dump = book + "." + color + ".txt";
    std::string command = std::string(POLYGLOT) + " dump-book -bin '" + book + "' -color " + color + " -out '" +
                          dump + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::istringstream lines(ReadFile(dump));
    std::remove(dump.c_str());
    std::string line;
    int line_count = 0;
    while (std::getline(lines, line)) {
      if (line.empty() || line.find(':') == std::string::npos || line.rfind("Dump", 0) == 0) continue;
      ++line_count;
      NewGame(0);
      std::istringstream words(line.substr(line.find(':') + 1));
      std::string word;
      while (words >> word) {
        if (word.back() == '.') continue;  // a move number
        size_t brace = word.find('{');
        std::string san = word.substr(0, brace);
        char token[32];
        std::snprintf(token, sizeof token, "%s", san.c_str());
        char coordinate[COORDINATE_TEXT_SIZE];
        SanToCoordinate(token, coordinate);
        ply = 0;
        if (brace != std::string::npos) {
          int percent = std::atoi(word.c_str() + brace + 1);
          listed[PolyglotKey()][coordinate] = percent;
          where[PolyglotKey()] = line;
        }
        Play(coordinate);
      }
    }
    EXPECT_GT(line_count, 3) << color;
  }
  ASSERT_GT(listed.size(), 20u);
  for (const auto& [key, moves] : listed) {
    // Back to a position with this key: replay the line up to it.
    std::istringstream words(where[key].substr(where[key].find(':') + 1));
    NewGame(0);
    std::string word;
    while (PolyglotKey() != key && words >> word) {
      if (word.back() == '.') continue;
      char token[32];
      std::snprintf(token, sizeof token, "%s", word.substr(0, word.find('{')).c_str());
      char coordinate[COORDINATE_TEXT_SIZE];
      SanToCoordinate(token, coordinate);
      ply = 0;
      Play(coordinate);
    }
    ASSERT_EQ(PolyglotKey(), key) << where[key];
    Move offered[64];
    int weights[64];
    int count = PolyglotBookMoves(OpeningBook, book_entries, offered, weights, 64);
    int total = 0;
    for (int i = 0; i < count; ++i) total += weights[i];
    std::map<std::string, int> ours;
    for (int i = 0; i < count; ++i) ours[MoveToText(offered[i])] = weights[i] * 100 / total;
    EXPECT_EQ(ours, moves) << where[key];
  }
  std::remove(book.c_str());
}

// End to end: the INI's book and UCI's BookFile (a path of any length, as a
// GUI's file dialog gives it) take a Polyglot book.
TEST(PolyglotBook, PlayedFromTheIniAndFromBookFile) {
  InitEngineForTests();
  const std::string book = PolyglotBytes({{PolyglotKey(), Code("c2", "c4"), 7}});
  RunResult run = RunProgram("xboard\nnew\ngo\nquit\n",
                             {{"varnholt_5_00.ini", "#OPENING_BOOK_FILENAME lines.bin\n"}, {"lines.bin", book}});
  EXPECT_NE(run.output.find("# book lines.bin, 1 entries\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\nmove c2c4\n"), std::string::npos) << run.output;

  fs::path folder = fs::temp_directory_path() / ("varnholt-a-folder-whose-name-is-longer-than-forty-characters-" +
                                                 std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string path = (folder / "lines.bin").string();
  std::ofstream(path, std::ios::binary) << book;
  run = RunProgram("uci\nsetoption name BookFile value " + path + "\nposition startpos\ngo depth 1\nquit\n");
  EXPECT_NE(run.output.find("info string book " + path + " loaded, 1 entries\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("info string book move c2c4\nbestmove c2c4\n"), std::string::npos) << run.output;
  fs::remove_all(folder);
}
