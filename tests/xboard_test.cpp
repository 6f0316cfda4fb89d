// The protocol loop end to end: the program runs with scripted standard
// input and its whole output is compared with reviewed transcripts. Searches
// run at a fixed depth, so node counts are stable; no book file is present.
#include <gtest/gtest.h>

#include <string>

#include "transcript.h"

namespace {

const char* const END_OF_PROGRAM = "Book memory freed.\nTransposition table memory freed.\n";

// The console word that hands the process to the protocol loop, then what
// an interface would send.
RunResult RunXboard(const std::string& commands) { return RunProgram("xboard\n" + commands); }

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Everything after the first occurrence of `marker` (empty when absent).
std::string After(const std::string& text, const std::string& marker) {
  size_t at = text.find(marker);
  return at == std::string::npos ? std::string() : text.substr(at + marker.size());
}

}  // namespace

TEST(Xboard, ProtoverIsAnsweredByTheFeatureLines) {
  RunResult run = RunXboard("protover 2\nquit\n");
  EXPECT_EQ(run.exit_code, 0);
  const std::string features =
      "feature myname=\"Varnholt v5.03 JA\"\n"
      "feature colors=1\n"
      "feature time=1\n"
      "feature sigint=0\n"
      "feature sigterm=0\n"
      "feature pause=0\n"
      "feature variants=\"normal\"\n"
      "feature name=1\n"
      "feature reuse=0\n"
      "feature ics=1\n"
      "feature done=1\n";
  // Without an INI file or a book anywhere, comment lines say so first.
  const std::string report =
      "# no INI file varnholt_5_00.ini in the working folder, beside the program or in <data folder>: "
      "default settings\n"
      "# no book file iccf10k.vbk in the working folder, beside the program or in <data folder>: "
      "no book moves\n";
  EXPECT_EQ(MaskVolatile(After(run.output, "Varnholt> \n")), report + features + END_OF_PROGRAM);
  ExpectGolden("xboard_protover", run.output);
}

TEST(Xboard, EngineAnswersTheOpponentsMoveWithoutGo) {
  RunResult run = RunXboard("protover 2\nnew\nrandom\nsd 3\npost\nhard\ne2e4\nquit\n");
  EXPECT_EQ(run.exit_code, 0);
  std::string reply = After(run.output, "tellics say Thanks for playing me!\n");
  EXPECT_NE(reply.find("\nmove "), std::string::npos) << reply;
  ExpectGolden("xboard_reply", run.output);
}

TEST(Xboard, ForceTakesMovesForBothSidesUntilGo) {
  RunResult run = RunXboard("new\nsd 2\nforce\ne2e4\ne7e5\ng1f3\nb8c6\nf1b5\ngo\nquit\n");
  EXPECT_EQ(run.exit_code, 0);
  ExpectGolden("xboard_force_go", run.output);
}

// "black" hands black the move in the initial position and the engine white;
// "white" later gives the move back to white, the engine playing black.
TEST(Xboard, WhiteAndBlackChooseTheSideToMove) {
  RunResult run = RunXboard("new\nsd 2\nblack\ne7e5\nwhite\nd2d4\nquit\n");
  EXPECT_EQ(run.exit_code, 0);
  ExpectGolden("xboard_white_black", run.output);
}

TEST(Xboard, UndoAndRemoveTakeBackMoves) {
  // After "new" both are ignored; "remove" with one move made too. Each
  // move after a take-back is legal only if the take-back happened.
  RunResult run = RunXboard(
      "new\nsd 2\nforce\nundo\nremove\n"
      "e2e4\nremove\ne7e5\n"        // one move: remove ignored, black to move
      "undo\nundo\ne2e4\n"          // back to the start, e2e4 again
      "e7e5\ng1f3\nremove\nb8c6\n"  // two moves back: black to move after 1. e4
      "go\nquit\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;
  ExpectGolden("xboard_undo_remove", run.output);
}

// "remove" with exactly two half-moves made takes both back: white is to
// move in the initial position again, so e2e4 is legal once more.
TEST(Xboard, RemoveAtTwoHalfMovesReturnsToTheStart) {
  RunResult run = RunXboard("new\nforce\ne2e4\ne7e5\nremove\ne2e4\ne7e5\nquit\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;
}

TEST(Xboard, IllegalAndUnknownInputIsReportedAndChangesNothing) {
  RunResult run = RunXboard(
      "new\nsd 2\nforce\n"
      "e2e5\n"           // no such move
      "e7e5\n"           // not the side to move
      "E2E4\n"           // commands and moves are case-sensitive
      "hello world\n"    // unknown word: only the word is reported
      "a1a9\nz9z9\ne2\n"
      "e2e4\nf7f5\nd1h5\n"
      "a7a6\n"           // leaves the king in check
      "e8f7\n"           // walks into the queen
      "g7g6\n"           // the move that is legal; then the engine plays
      "go\nquit\n");
  EXPECT_EQ(run.exit_code, 0);
  ExpectGolden("xboard_illegal", run.output);
}

TEST(Xboard, VariantToldAndSilentCommands) {
  RunResult run = RunXboard(
      "variant normal\nvariant suicide\nvariant\n"
      "told a b c\ntold\n"
      "ics -\nhard\neasy\nrandom\ncomputer\nname Opponent Name\naccepted done\nrejected x\n"
      "otim 100\npost\nnopost\n"
      "quit\n");
  EXPECT_EQ(run.exit_code, 0);
  ExpectGolden("xboard_variant_told", run.output);
}

TEST(Xboard, HintShowsTheConsoleSearchAndTheMove) {
  RunResult run = RunXboard("new\nsd 2\nforce\ne2e4\nhint\nquit\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find("\nHint: "), std::string::npos);
  ExpectGolden("xboard_hint", run.output);
}

// Fool's mate twice: once by the opponent's move, once found by the engine.
// Each ends with the result line, and the board is reset at once: the next
// e2e4 is legal and the engine, in force mode, does not answer it.
TEST(Xboard, FinishedGamesPrintTheResultAndReset) {
  RunResult run = RunXboard(
      "new\nsd 2\nforce\nf2f3\ne7e5\ng2g4\nd8h4\ne2e4\n"
      "new\nforce\nf2f3\ne7e5\ng2g4\ngo\ne2e4\n"
      "quit\n");
  EXPECT_EQ(run.exit_code, 0);
  std::string first = After(run.output, "0-1 {-Black mates-}\n");
  EXPECT_NE(first.find("move d8h4\n0-1 {-Black mates-}\n"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;
  ExpectGolden("xboard_game_end", run.output);
}

// Lines past the 255-byte buffer arrive in pieces, each taken as a line;
// empty and blank lines are skipped; nonsense limits change nothing, so the
// engine still answers at depth 2.
TEST(Xboard, HostileLinesNeitherOverrunNorHang) {
  std::string input = "new\nsd 2\n";
  input += "\n   \t  \n\r\n";
  input += std::string(600, 'x') + "\n";
  input += std::string("told ") + std::string(300, 'y') + "\n";
  input += std::string("\0hidden\n", 8);
  input += "st\nst -5\nst abc\nst 0\nsd\nsd -3\nsd 0\nsd 99999999999999999999\n";
  input += "time\ntime -100\ntime abc\nlevel\nlevel 40\nlevel 40 5 -1\n";
  input += "e2e4" + std::string(300, ' ') + "tail\n";
  input += "d2d4\r\n";
  input += "quit\n";
  RunResult run = RunXboard(input);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find("Error (unknown command): " + std::string(255, 'x') + "\n"), std::string::npos);
  EXPECT_NE(run.output.find("Error (unknown command): " + std::string(90, 'x') + "\n"), std::string::npos);
  EXPECT_NE(run.output.find("Error (unknown command): tail\n"), std::string::npos);
  EXPECT_EQ(run.output.find("\n3 "), std::string::npos) << "a nonsense line changed the depth";
  ExpectGolden("xboard_hostile", run.output);
}

// The interface died: the end of the input ends the program as "quit" does,
// also in the middle of a line that never got its line end.
TEST(Xboard, EndOfInputEndsLikeQuit) {
  RunResult run = RunXboard("protover 2\nnew\nsd 2\ne2e4");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(EndsWith(run.output, END_OF_PROGRAM)) << run.output;
  EXPECT_NE(run.output.find("\nmove "), std::string::npos);
  ExpectGolden("xboard_eof", run.output);
}

// A clock with nothing left still gets a move, not "(no legal moves)".
TEST(Xboard, EmptyClockStillMoves) {
  RunResult run = RunXboard("new\nlevel 40 5 0\ntime 0\notim 30000\ne2e4\nquit\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find("\nmove "), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("(no legal moves)"), std::string::npos);
}

// A position set up at the console before "xboard" must not leave its move
// history behind: the first search of the protocol game used to fail.
TEST(Xboard, ConsoleSetUpBeforeXboardIsForgotten) {
  RunResult run = RunProgram("bench\nxboard\nsd 2\ne2e4\nquit\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find("\nmove "), std::string::npos) << run.output;
  EXPECT_TRUE(EndsWith(run.output, END_OF_PROGRAM)) << run.output;
}
