// Input that does not fit: over-long words, oversized and malformed files,
// impossible set-ups and games longer than the engine can hold. The program
// must stay alive, answer sensibly and keep its position consistent.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/board.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "engine_setup.h"
#include "position_helpers.h"
#include "text_scan.h"
#include "transcript.h"

namespace {

const char* kIni = "varnholt_5_00.ini";


std::string BookRecord(uint64_t key, uint32_t move) {
  std::string out;
  for (int i = 0; i < 8; ++i) out += static_cast<char>((key >> (8 * i)) & 0xFF);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((move >> (8 * i)) & 0xFF);
  return out + std::string(4, '\0');
}

// Every game result with its reason in braces ("1/2-1/2 {Draw by game
// length}"), left to right.
std::vector<std::string> ResultsWithReasons(const std::string& output) {
  std::vector<std::string> results;
  size_t at = 0;
  while (at < output.size()) {
    size_t close = std::string::npos;
    for (const char* result : {"1-0 {", "0-1 {", "1/2-1/2 {"}) {
      if (At(output, at, result)) {
        close = output.find('}', at);
        break;
      }
    }
    if (close == std::string::npos) {
      ++at;
      continue;
    }
    results.push_back(output.substr(at, close + 1 - at));
    at = close + 1;
  }
  return results;
}

}  // namespace

// A word longer than 255 characters is cut there and the rest of it is
// dropped: the '@' past the cut does not make the word a placement, and the
// dropped rest is not read as another word.
TEST(HostileInput, OverLongConsoleWords) {
  Session("hostile_long_words",
          "K" + std::string(300, 'x') + "@e4\nzobrist\n" + std::string(1000, 'a') + "\n" +
              std::string(254, 'e') + "2e4\n" + "load\n" + std::string(300, 'f') + ".fen\nd\n" +
              "load\n" + std::string(255, 'g') + "\nzobrist\nexit\n",
          {{std::string(255, 'g'), "4k3/8/8/8/8/8/8/4K3 b - - 0 1\n"}});
}

// Keys over 43 characters, values over 255 and a book name over 39 are cut
// to their buffers; the rest of a cut word is passed over as free text.
TEST(HostileInput, IniWordsLongerThanTheirBuffers) {
  Session("hostile_ini_long_words", "exit\n",
          {{kIni, std::string("#") + std::string(60, 'K') + " 8\n" +
                      "#TRANSPOSITION_TABLE_MEMORY_MB 2" + std::string(300, 'x') + "\n" +
                      "#OPENING_BOOK_FILENAME " + std::string(50, 'b') + ".vbk\n"}});
}

// A size of no megabytes is a typo: the engine says so in one line and
// starts with the default table. Sizes with more entries than an int counts
// end the start-up with a message and exit code 1; the end-of-program lines
// still appear.
TEST(HostileInput, TableSizesThatCannotBeUsed) {
  struct Case {
    const char* value;
    bool starts;
  };
  const Case cases[] = {{"0", true},         {"-5", true},
                        {"abc", true},       {"99999999", false},
                        {"99999999999999999999", false}};
  std::string all;
  for (const Case& c : cases) {
    RunResult run = RunProgram("zobrist\nexit\n",
                               {{kIni, std::string("#TRANSPOSITION_TABLE_MEMORY_MB ") + c.value + "\n"}});
    EXPECT_EQ(run.exit_code, c.starts ? 0 : 1) << c.value;
    EXPECT_EQ(run.output.find("Varnholt> ") != std::string::npos, c.starts) << c.value;
    if (c.starts) {
      EXPECT_NE(run.output.find("Table memory footprint: 4 MB"), std::string::npos) << c.value;
    }
    all += "=== " + std::string(c.value) + "\n" + run.output.substr(run.output.find("varnholt_5_00"));
  }
  ExpectGolden("hostile_table_sizes", all);
}

// FEN files that run past 256 bytes, leave the board, lack fields or claim
// rights the board cannot have: each loads as far as it makes sense, and
// the position takes moves, castle attempts and take-backs without harm.
TEST(HostileInput, FenFiles) {
  const std::string initial = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";
  Session(
      "hostile_fen_files",
      "load\nlong.fen\nlegalgen\n"
      "load\noffboard.fen\nd\nzobrist\n"
      "load\nnoside.fen\nzobrist\nmovegen\n"
      "load\nnegative.fen\ncross\ne2e4\nundo\nundo\nd\n"
      "load\nlate.fen\ncross\ne2e4\nundo\nundo\nundo\nd\n"
      "load\nrights.fen\nzobrist\nmovegen\ne1g1\nO-O-O\ne1f2\nO-O-O\nd\nzobrist\n"
      "load\nletters.fen\nd\nlegalgen\ne1d1\nd8e8\nzobrist\n"
      "load\nbadep.fen\nzobrist\nlegalgen\n"
      "load\nclock.fen\ne1d1\nexit\n",
      {{"long.fen", initial + std::string(300, ' ') + "b KQkq - 0 1\n"},
       {"offboard.fen",
        "rnbqkbnrqqqq/pppppppp99/8/8/8/8/PPPPPPPP/RNBQKBNR/QQQQQQQQ/KKKKKKKK w KQkq - 0 1\n"},
       {"noside.fen", initial + "\n"},
       {"negative.fen", initial + " w KQkq - -3 -7\n"},
       {"late.fen", initial + " w KQkq - 0 99999\n"},
       {"rights.fen", "r3k3/8/8/8/8/8/8/4K1NR w KQkq - 0 1\n"},
       {"letters.fen", "3kZ3/8/8/8/8/8/8/4K3 w - - 0 1\n"},
       {"badep.fen", "4k3/8/8/3pP3/8/8/8/4K3 w - d9 0 1\n"},
       {"clock.fen", "4k3/8/8/8/8/8/8/4K3 w - - 2147483647 1\n"}});
}

// Set-ups whose rights do not match the board, followed by castle attempts
// and moves: refusals are clean and the keys stay right.
TEST(HostileInput, SetUpsWithRightsThatDoNotMatch) {
  Session("hostile_setups",
          "clear\nK@d1\nR@h1\nk@e8\nr@a8\nzobrist\nmovegen\ne1g1\nd1d2\ne8c8\nd\nzobrist\n"
          "bench\nmovegen\ne1g1\ng5f3\nundo\nundo\nd\n"
          "new\nK@g4\ne1g1\ne2e4\nnocastle\nundo\nd\nzobrist\nexit\n");
}

// Book files that cannot serve: a wrong version, a truncated last record, a
// file too short for its header, and one too short to hold a record (the
// engine then starts without book moves).
TEST(HostileInput, BookFiles) {
  const std::string header = "[Book IO Version: 3.00]";
  const std::string record = BookRecord(0x5B28478314A5305EULL, 0x18201C0C);
  std::string all;
  struct Case {
    const char* name;
    std::string contents;
  };
  const Case cases[] = {
      {"version", "[Book IO Version: 2.00]" + record},
      {"truncated", header + record + record + record.substr(0, 9)},
      {"no header", "[Book IO Version: 3"},
      {"tiny", "[Book IO"},
  };
  for (const Case& c : cases) {
    RunResult run = RunProgram(
        "exit\n", {{kIni, "#OPENING_BOOK_FILENAME test.vbk\n"}, {"test.vbk", c.contents}});
    all += "=== " + std::string(c.name) + " exit " + std::to_string(run.exit_code) + "\n" +
           run.output.substr(run.output.find("varnholt_5_00"));
  }
  ExpectGolden("hostile_book_files", all);
}

// A game of more half-moves than the engine keeps records for: the moves
// are chosen here (avoiding every other end of the game), played through
// the console from a position loaded with a huge move number, and the game
// ends drawn when its length reaches the limit.
TEST(HostileInput, GameLongerThanTheUndoStack) {
  const char* fen = "4k3/rp1p1p1p/8/3b4/4B3/8/P1P1P1P1/R3K3 w - - 0 50000";
  InitEngineForTests();
  LoadFenText(fen);
  ASSERT_EQ(hply, UNDO_STACK_SIZE - MAX_PLY - LOADED_GAME_ROOM);
  std::mt19937 rng(7);
  std::string input = "load\ngame.fen\n";
  int moves = 0;
  for (;;) {
    ply = 0;
    GenerateMoves();
    std::vector<Move> quiet, pawn, other;
    for (int i = 0; i < ply_end[0]; ++i) {
      Move m = move_list[i].move;
      if (m.bits & MOVE_CAPTURE) other.push_back(m);
      else if (m.bits & MOVE_PAWN) pawn.push_back(m);
      else quiet.push_back(m);
    }
    std::shuffle(quiet.begin(), quiet.end(), rng);
    std::shuffle(pawn.begin(), pawn.end(), rng);
    std::vector<Move> order = fifty >= 60 ? pawn : quiet;
    for (Move m : fifty >= 60 ? quiet : pawn) order.push_back(m);
    for (Move m : other) order.push_back(m);
    bool played = false;
    std::string result;
    for (Move m : order) {
      if (!MakeMove(m)) continue;
      ply = 0;
      result = Captured([] { CheckGameEnd(); });
      if (result.empty() || hply >= UNDO_STACK_SIZE - MAX_PLY) {
        input += std::string(MoveToText(m)) + "\n";
        played = true;
        ++moves;
        break;
      }
      TakeBack();
      ply = 0;
    }
    ASSERT_TRUE(played) << "no move keeps the game going at hply " << hply;
    if (!result.empty()) {
      ASSERT_EQ(result, "1/2-1/2 {Draw by game length}\n");
      break;
    }
  }
  EXPECT_EQ(moves, LOADED_GAME_ROOM);
  input += "d\nundo\nexit\n";
  RunResult run = RunProgram(input, {{"game.fen", std::string(fen) + "\n"}}, 120);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(ResultsWithReasons(run.output), std::vector<std::string>{"1/2-1/2 {Draw by game length}"});
  EXPECT_EQ(run.output.find("Illegal Move"), std::string::npos);
  EXPECT_EQ(run.output.find("check!"), std::string::npos);
  // The game was reset: the diagram after it is the initial position.
  EXPECT_NE(run.output.find("\t1  R N B Q K B N R \n"), std::string::npos);
}
