// Whole console sessions: scripted standard input, the complete standard
// output compared with a reviewed transcript, and the exit code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "text_scan.h"
#include "transcript.h"

namespace {

const char* kInitialFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n";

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

// A prompt that waits for an answer reaches a pipe before the answer is
// typed: an interface shows it, and a script can wait for it.
TEST(ConsolePrompts, ReachThePipeBeforeTheAnswer) {
  struct Case {
    const char* input;
    const char* prompt;
  };
  const Case cases[] = {
      {"", "Varnholt> "},
      {"load\n", "FEN position file: "},
      {"makebookpgn\n", "\nInput: "},
      {"makebookpgn\nin.pgn\n", "\nOutput: "},
      {"makebookpgn\nin.pgn\nout.vbk\n", "\nExtract to ply: "},
  };
  for (const Case& c : cases) {
    std::string output = OutputWhileInputIsOpen(c.input, c.prompt);
    ASSERT_GE(output.size(), std::strlen(c.prompt)) << c.prompt;
    EXPECT_EQ(output.substr(output.size() - std::strlen(c.prompt)), c.prompt) << output;
  }
}

// "nocastle" changes only the rights, and the undo record of the last move
// still describes the board: "undo" takes the move back and restores the
// rights and the key. After a placement the record no longer matches the
// board, and "undo" stays refused.
TEST(ConsoleCommands, UndoAfterNocastleRestoresTheRightsAndTheKey) {
  RunResult run = RunProgram("zobrist\ne2e4\nnocastle\nzobrist\nundo\nzobrist\nd\n"
                             "e2e4\nP@a3\nundo\nd\nexit\n");
  EXPECT_EQ(run.exit_code, 0);
  const std::vector<std::string> keys = DigitsBetween(run.output, "Zobrist key: ", "");
  ASSERT_EQ(keys.size(), 3u) << run.output;
  EXPECT_NE(keys[1], keys[0]);  // the rights are part of the key
  EXPECT_EQ(keys[2], keys[0]);
  const std::string initial_board = "\t2  P P P P P P P P \n\t1  R N B Q K B N R \n";
  const std::string after_placement = "\t3  P . . . . . . . \n\t2  P P P P . P P P \n";
  size_t undone = run.output.find(initial_board);
  EXPECT_NE(undone, std::string::npos) << run.output;
  EXPECT_NE(run.output.find(after_placement, undone), std::string::npos) << run.output;
}
