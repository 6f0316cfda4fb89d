// Whole console sessions: scripted standard input, the complete standard
// output compared with a reviewed transcript, and the exit code.
#include <gtest/gtest.h>

#include <string>

#include "transcript.h"

namespace {

const char* kInitialFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n";

void Session(const char* name, const std::string& input, const Fixture& files = {},
             int exit_code = 0) {
  RunResult run = RunProgram(input, files, 60);
  EXPECT_EQ(run.exit_code, exit_code) << name;
  EXPECT_EQ(run.output.find("Assertion"), std::string::npos) << name;
  ExpectGolden(name, run.output);
}

}  // namespace

TEST(ConsoleStartup, DefaultsWithoutAnIniFile) {
  Session("console_startup_defaults", "zobrist\nexit\n");
}

// Both keys, a key given twice (the last wins), a value with trailing
// letters, free text and a '#' that starts no known key; the input then
// ends without "exit", which ends the program the same way.
TEST(ConsoleStartup, IniFile) {
  Session("console_startup_ini", "zobrist\n",
          {{"varnholt_5_00.ini",
            "Settings for the tests; a line without a hash sign is free text.\n"
            "#TRANSPOSITION_TABLE_MEMORY_MB 16\n"
            "#OPENING_BOOK_FILENAME first.vbk\n"
            "# comment words after a hash are read as an unknown key and skipped\n"
            "#TRANSPOSITION_TABLE_MEMORY_MB 32MB\n"
            "#OPENING_BOOK_FILENAME other.vbk\n"
            "trailing text\n"}});
  Session("console_startup_ini_book_only", "exit\n",
          {{"varnholt_5_00.ini", "#OPENING_BOOK_FILENAME other.vbk\n"}});
}

TEST(ConsoleCommands, Help) { Session("console_help", "help\nexit\n"); }

TEST(ConsoleCommands, DiagramAndMoveLists) {
  Session("console_lists", "d\nmovegen\nlegalgen\nexit\n");
}

// "new" and "zobrist" typed on one line run one after the other.
TEST(ConsoleCommands, NewClearNocastle) {
  Session("console_setup_commands",
          "e2e4\nnew zobrist\nnocastle\nzobrist\nclear\nzobrist\nd\nmovegen\nundo\nd\nexit\n");
}

TEST(ConsoleCommands, LoadFiles) {
  Session("console_load",
          "load\nstart.fen\nzobrist\nload\npos.fen\nd\nzobrist\nlegalgen\n"
          "loadxyz\nmissing.fen\nd\nzobrist\nLoad\nexit\n",
          {{"start.fen", kInitialFen},
           {"pos.fen", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\n"}});
}

TEST(ConsoleCommands, BenchThenUndoAndNew) {
  // The bench position has no records behind it: "undo" changes nothing.
  // A new game afterwards takes moves back and tests legality normally.
  Session("console_bench",
          "bench\nd\nmovegen\nundo\nd\nnew\ne2e4\nd\nundo\nd\nexit\n");
}

// Placement after "clear": the rights of a new game stay, so castling works
// where king and rook were placed and is refused where the rook is missing.
TEST(ConsoleCommands, Placement) {
  Session("console_placement",
          "clear\nk@e8\nK@e1\nR@h1\nb@d7\nX@e4\nK@i9\nk@\nn@d7\nd\nzobrist\n"
          "e1g1\ne8c8\nd\nundo\nexit\n");
}

// Refusals and their messages, then a short game with castling, taken back
// move by move to the initial position (one "undo" more changes nothing).
TEST(ConsoleMoves, CoordinateAndSanEntry) {
  Session("console_moves",
          "e2e5\nO-O\nZf3\nNd4\ne4!\ne2e4\nf7f6\nQh5+\na6\ng6\nundo\nundo\nd\n"
          "Nf3\nNc6\nBc4\nNh6\nO-O\nd\nundo\nundo\nundo\nundo\nundo\nundo\nundo\nundo\nd\n"
          "zobrist\nexit\n");
}

TEST(ConsoleMoves, Promotions) {
  Session("console_promotions",
          "load\npromo.fen\ne7e8n\nd\nundo\nexd8=R\nd\nundo\ne7e8\nd\nundo\ne8=B\nd\nexit\n",
          {{"promo.fen", "3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1\n"}});
}

// The mating move prints the result line and a new game begins.
TEST(ConsoleMoves, FoolsMateEndsAndResetsTheGame) {
  Session("console_fools_mate", "f2f3\ne7e5\ng2g4\nQh4#\nd\nzobrist\nexit\n");
}

TEST(ConsoleMoves, OtherGameEnds) {
  Session("console_game_ends",
          "load\nstale.fen\nf7g7\nd\nload\nstale.fen\ng6h6\n"
          "load\nfifty.fen\na1a2\n"
          "g1f3\ng8f6\nf3g1\nf6g8\ng1f3\ng8f6\nf3g1\nf6g8\ng1f3\ng8f6\nf3g1\nf6g8\nd\nexit\n",
          {{"stale.fen", "7k/5Q2/6K1/8/8/8/8/8 w - - 0 1\n"},
           {"fifty.fen", "4k3/8/8/8/8/8/8/R3K3 w - - 99 70\n"}});
}
