// The computer at the console, end to end: whole transcripts, with only the
// clock-dependent columns masked.
#include <gtest/gtest.h>

#include "transcript.h"

static Fixture FenFile(const char* name) { return {{name, ReadFile(TestDataPath(name))}}; }

// "bench", then the computer plays white after a depth-6 search: the header,
// six iteration lines, the statistics block and the move.
TEST(ConsoleComputer, BenchSearchAndMove) {
  RunResult run = RunProgram("bench\non\noff\nd\nexit\n");
  EXPECT_EQ(run.exit_code, 0);
  ExpectGolden("console_bench_search", run.output);
}

// The computer's mating move is followed by the result line and a reset:
// the board is the initial one and the computer plays neither side.
TEST(ConsoleComputer, MatingMoveEndsAndResetsTheGame) {
  RunResult run = RunProgram("load\nback_rank_mate.fen\non\nd\nzobrist\nexit\n",
                             FenFile("back_rank_mate.fen"));
  EXPECT_EQ(run.exit_code, 0);
  ExpectGolden("console_computer_mates", run.output);
}

// "on" in a finished game prints the result and resets without a search.
TEST(ConsoleComputer, OnInAFinishedGameResetsWithoutSearching) {
  RunResult run = RunProgram("load\nstalemate.fen\non\nd\nexit\n", FenFile("stalemate.fen"));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output.find("ply  time"), std::string::npos);
  ExpectGolden("console_computer_finished", run.output);
}

// The user answers the computer; "undo" takes back the computer's move and
// it answers again at once.
TEST(ConsoleComputer, AnswersMovesAndUndo) {
  RunResult run = RunProgram("e2e4\non\nd\nundo\noff\nd\nexit\n");
  EXPECT_EQ(run.exit_code, 0);
  ExpectGolden("console_computer_undo", run.output);
}
