// The protocol loop end to end: the program runs with scripted standard
// input and its whole output is compared with reviewed transcripts. Searches
// run at a fixed depth, so node counts are stable; no book file is present.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "search/strength.h"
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

const Fixture TOURNAMENT_INI = {{"varnholt_5_00.ini", "#SEARCH_MODE tournament\n"}};

// The thinking lines ("depth score time nodes pv") of the output.
struct Thinking {
  int depth, score, centiseconds;
  std::string pv;
};

std::vector<Thinking> ThinkingLines(const std::string& text) {
  std::vector<Thinking> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Thinking t;
    long long nodes;
    if (!(fields >> t.depth >> t.score >> t.centiseconds >> nodes)) continue;
    std::getline(fields, t.pv);
    lines.push_back(t);
  }
  return lines;
}

// The move of the first "move " line, or "" when there is none.
std::string FirstMove(const std::string& text) {
  size_t at = text.find("move ");
  while (at != std::string::npos && at > 0 && text[at - 1] != '\n') at = text.find("move ", at + 1);
  if (at == std::string::npos) return "";
  return text.substr(at + 5, text.find('\n', at) - at - 5);
}

// A line of output and when it came, in seconds from the start.
struct TimedLine {
  double seconds;
  std::string text;
};

struct TimedRun {
  std::vector<TimedLine> lines;
  double ended = -1;  // when the program ended; -1 when it was killed
  int exit_code = -1;
};

// What an interface sends, and when: seconds from the start, text.
using Schedule = std::vector<std::pair<double, std::string>>;

// Runs the program as a GUI drives it, on pipes: each text of `schedule` is
// written at its time and the input stays open after the last one, as an
// interface keeps its end open. The program is killed when it has not ended
// `seconds` after the start.
TimedRun RunOnSchedule(const Schedule& schedule, int seconds, const Fixture& files = {}) {
  namespace fs = std::filesystem;
  char folder_name[] = "/tmp/varnholt-timed-XXXXXX";
  TimedRun run;
  if (mkdtemp(folder_name) == nullptr) return run;
  const fs::path folder = folder_name;
  for (const auto& [name, contents] : files) std::ofstream(folder / name, std::ios::binary) << contents;
  int to_program[2], from_program[2];
  if (pipe(to_program) != 0 || pipe(from_program) != 0) return run;
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    dup2(to_program[0], STDIN_FILENO);
    dup2(from_program[1], STDOUT_FILENO);
    for (int fd : {to_program[0], to_program[1], from_program[0], from_program[1]}) close(fd);
    execl(VARNHOLT_BINARY, "varnholt", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(to_program[0]);
  close(from_program[1]);
  signal(SIGPIPE, SIG_IGN);
  const auto start = std::chrono::steady_clock::now();
  auto now = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  size_t next = 0;
  std::string partial;
  bool output_open = true;
  while (output_open && now() < seconds) {
    while (next < schedule.size() && schedule[next].first <= now()) {
      const std::string& text = schedule[next++].second;
      if (write(to_program[1], text.data(), text.size()) < 0) break;
    }
    pollfd ready = {from_program[0], POLLIN, 0};
    if (poll(&ready, 1, 10) <= 0) continue;
    char chunk[4096];
    ssize_t count = read(from_program[0], chunk, sizeof chunk);
    if (count <= 0) {
      output_open = false;
      break;
    }
    partial.append(chunk, static_cast<size_t>(count));
    for (size_t end = partial.find('\n'); end != std::string::npos; end = partial.find('\n')) {
      run.lines.push_back({now(), partial.substr(0, end)});
      partial.erase(0, end + 1);
    }
  }
  int status = 0;
  if (output_open) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  } else {
    run.ended = now();
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  }
  close(to_program[1]);
  close(from_program[0]);
  fs::remove_all(folder);
  return run;
}

// The first line that starts with `prefix`, or null.
const TimedLine* FindLine(const TimedRun& run, const std::string& prefix) {
  for (const TimedLine& line : run.lines)
    if (line.text.rfind(prefix, 0) == 0) return &line;
  return nullptr;
}

std::string Joined(const TimedRun& run) {
  std::string text;
  for (const TimedLine& line : run.lines) text += line.text + "\n";
  return text;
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
      "feature variants=\"normal,fischerandom\"\n"
      "feature name=1\n"
      "feature reuse=0\n"
      "feature ics=1\n"
      "feature smp=1\n"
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
// Each ends with the result line, and the mate stays on the board until
// "new": e2e4 is then refused (white is mated), and after "new" it is legal
// again while the engine, in force mode, does not answer it.
TEST(Xboard, FinishedGamesPrintTheResultAndKeepTheBoardUntilNew) {
  RunResult run = RunXboard(
      "new\nsd 2\nforce\nf2f3\ne7e5\ng2g4\nd8h4\ne2e4\n"
      "new\nforce\nf2f3\ne7e5\ng2g4\ngo\ne2e4\n"
      "new\nforce\ne2e4\n"
      "quit\n");
  EXPECT_EQ(run.exit_code, 0);
  std::string first = After(run.output, "0-1 {-Black mates-}\n");
  EXPECT_NE(first.find("move d8h4\n0-1 {-Black mates-}\n"), std::string::npos) << run.output;
  std::string after_first = "0-1 {-Black mates-}\nError (unknown command): e2e4\n";
  EXPECT_NE(run.output.find(after_first), std::string::npos) << run.output;
  EXPECT_NE(first.find(after_first), std::string::npos) << run.output;
  std::string last_game = After(first, after_first);
  EXPECT_EQ(last_game.find("Error"), std::string::npos) << run.output;
  ExpectGolden("xboard_game_end", run.output);
}

// Knights out and back, with the rooks' trip in between that costs both
// kings' castling: the placement comes back four times, but the position
// (with its rights) only twice, so nothing is claimed. Two more trips make
// the position's fourth occurrence, and the claim keeps the board: the
// knight on f3 can still go to e5.
TEST(Xboard, RepetitionIsTheSamePositionAndItsClaimKeepsTheBoard) {
  const std::string knights = "g1f3\ng8f6\nf3g1\nf6g8\n";
  const std::string rooks = "h1g1\nh8g8\ng1h1\ng8h8\n";
  std::string moves = "g1f3\ng8f6\nf3g1\nf6g8\ng1f3\ng8f6\n" + rooks + "f3g1\nf6g8\ng1f3\ng8f6\n";
  RunResult before = RunXboard("new\nforce\n" + moves + "quit\n");
  EXPECT_EQ(before.output.find("Draw by repetition"), std::string::npos) << before.output;
  EXPECT_EQ(before.output.find("Error"), std::string::npos) << before.output;

  moves += "f3g1\nf6g8\ng1f3\ng8f6\nf3g1\nf6g8\ng1f3\n";
  RunResult almost = RunXboard("new\nforce\n" + moves + "quit\n");
  EXPECT_EQ(almost.output.find("Draw by repetition"), std::string::npos) << almost.output;
  RunResult claimed = RunXboard("new\nforce\n" + moves + "g8f6\nf3e5\nnew\ne2e4\nquit\n");
  EXPECT_NE(claimed.output.find("1/2-1/2 {Draw by repetition}\n"), std::string::npos) << claimed.output;
  EXPECT_EQ(claimed.output.find("Error"), std::string::npos) << claimed.output;
}

// "sd" and "st" hold although "time" comes before every move, in both
// searches: the depth stays at the cap, and a fixed time per move is not
// replaced by a slice of a long clock.
TEST(Xboard, SdAndStHoldWhenTimeArrives) {
  for (const Fixture& files : {Fixture{}, TOURNAMENT_INI}) {
    RunResult capped = RunProgram(
        "xboard\nprotover 2\nnew\nsd 4\nlevel 40 5 0\ntime 30000\notim 30000\nd2d4\nquit\n", files);
    std::vector<Thinking> lines = ThinkingLines(After(capped.output, "Thanks for playing me!\n"));
    ASSERT_FALSE(lines.empty()) << capped.output;
    EXPECT_EQ(lines.back().depth, 4) << capped.output;

    // One second per move, while the clock would allow 25 minutes a move.
    RunResult fixed = RunProgram(
        "xboard\nprotover 2\nnew\nst 1\ntime 3000000\notim 3000000\nd2d4\nquit\n", files);
    lines = ThinkingLines(After(fixed.output, "Thanks for playing me!\n"));
    ASSERT_FALSE(lines.empty()) << fixed.output;
    EXPECT_LT(lines.back().centiseconds, 200) << fixed.output;
    EXPECT_NE(fixed.output.find("\nmove "), std::string::npos) << fixed.output;
  }
}

// 40 moves in the control: white's 41st move is planned for a new session
// of 40 moves, not as the last move of the old one, although "time" comes
// before black's 40th move. Quiet moves for both sides (knights out and
// back, pawns forward) lead there without a repetition.
TEST(Xboard, NewControlIsPlannedForItsFortyMoves) {
  const char* white_pawns[] = {"a2a3", "b2b3", "c2c3", "h2h3", "a3a4", "b3b4", "c3c4",
                               "h3h4", "d2d3", "e2e3", "e3e4", "g2g3", "g3g4"};
  const char* black_pawns[] = {"a7a6", "b7b6", "c7c6", "h7h6", "a6a5", "b6b5", "c6c5",
                               "h6h5", "d7d6", "e7e6", "e6e5", "g7g6", "g6g5"};
  std::string moves;
  int pawn = 0;
  bool knights_out = false;
  for (int move = 1; move <= 40; ++move) {
    bool pawn_move = move % 3 == 0;
    std::string white = pawn_move ? white_pawns[pawn] : knights_out ? "f3g1" : "g1f3";
    std::string black = pawn_move ? black_pawns[pawn] : knights_out ? "f6g8" : "g8f6";
    if (pawn_move) ++pawn;
    else knights_out = !knights_out;
    if (move == 40) {
      // The engine plays white's 40th move on a short clock, then the 41st.
      moves += "time 100\notim 100\ngo\ntime 400\notim 400\n" + black + "\n";
      break;
    }
    moves += white + "\n" + black + "\n";
  }
  RunResult run = RunProgram("xboard\nprotover 2\nnew\nlevel 40 1 0\nforce\n" + moves + "quit\n", TOURNAMENT_INI);
  EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("1/2-1/2"), std::string::npos) << run.output;
  std::string last = After(After(run.output, "\nmove "), "\n");
  std::vector<Thinking> lines = ThinkingLines(last);
  ASSERT_FALSE(lines.empty()) << run.output;
  EXPECT_NE(last.find("\nmove "), std::string::npos) << run.output;
  // Four seconds for 40 moves: an aim near 90 ms and a limit near 270 ms;
  // planned as the last move of a control it would think for seconds.
  EXPECT_LT(lines.back().centiseconds, 60) << last;
}

// A king and pawn against a king, set up both ways the protocol knows:
// the engine's move must come from that position.
TEST(Xboard, EditAndSetboardSetUpThePosition) {
  const std::vector<std::string> legal = {"e1d1", "e1f1", "e1d2", "e1f2", "e2e3", "e2e4"};
  const char* setups[] = {
      "edit\n#\nKe1\nPe2\nc\nKe8\n.\n",
      "edit\n#\nKe1\nPe2\nPa7\nc\nKe8\nxa7\n.\n",
      "setboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\n",
  };
  for (const char* setup : setups) {
    RunResult run = RunXboard(std::string("new\nforce\nsd 3\n") + setup + "go\nquit\n");
    std::string move = FirstMove(run.output);
    EXPECT_NE(std::find(legal.begin(), legal.end(), move), legal.end()) << setup << run.output;
    EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;
  }
  // Black to move, set up as xboard does it: a move first, then the edit.
  RunResult black = RunXboard("new\nforce\nsd 3\na2a3\nedit\n#\nKe1\nc\nKe8\nPe7\n.\ngo\nquit\n");
  const std::vector<std::string> black_moves = {"e8d8", "e8f8", "e8d7", "e8f7", "e7e6", "e7e5"};
  EXPECT_NE(std::find(black_moves.begin(), black_moves.end(), FirstMove(black.output)), black_moves.end())
      << black.output;
}

// Castling rights come from kings and rooks on their start squares.
TEST(Xboard, EditInfersCastlingFromTheStartSquares) {
  RunResult home = RunXboard("new\nforce\nedit\n#\nKe1\nRh1\nc\nKe8\nRa8\n.\ne1g1\ne8c8\nquit\n");
  EXPECT_EQ(home.output.find("Error"), std::string::npos) << home.output;
  RunResult moved = RunXboard("new\nforce\nedit\n#\nKe1\nRh2\nc\nKe8\nRa8\n.\ne1g1\nquit\n");
  EXPECT_NE(moved.output.find("Error (unknown command): e1g1\n"), std::string::npos) << moved.output;
}

// A position the engine cannot play from is refused in the protocol's words
// and the game goes on from where it was: e7e5 still answers 1. e4.
TEST(Xboard, IllegalPositionsAreRefusedAndChangeNothing) {
  const char* refused[] = {
      "setboard 8/8/8/8/8/8/8/8 w - - 0 1\n",
      "setboard 4k3/4Q3/8/8/8/8/8/4K3 w - - 0 1\n",  // black, not to move, in check
      "setboard rnbqkbnr/pppppppp w KQkq\n",
      "setboard\n",
      "edit\n#\nKe1\n.\n",  // no black king
      "edit\nKe4\nKe5\n.\n",  // three white kings
  };
  for (const char* setup : refused) {
    RunResult run = RunXboard(std::string("new\nforce\ne2e4\n") + setup + "e7e5\nquit\n");
    EXPECT_NE(run.output.find("tellusererror Illegal position\n"), std::string::npos) << setup << run.output;
    EXPECT_EQ(run.output.find("Error"), std::string::npos) << setup << run.output;
  }
}

// The tournament search speaks xboard's units: centipawns, mate as 100000
// plus the moves; "nopost" silences it and "hint" gives only the move.
TEST(Xboard, TournamentThinkingInCentipawnsWhenPosted) {
  RunResult mate = RunProgram("xboard\nnew\nforce\nsd 3\nsetboard 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1\ngo\nquit\n",
                              TOURNAMENT_INI);
  std::vector<Thinking> lines = ThinkingLines(mate.output);
  ASSERT_FALSE(lines.empty()) << mate.output;
  EXPECT_EQ(lines.back().score, 100001) << mate.output;
  EXPECT_NE(mate.output.find("\nmove a1a8\n"), std::string::npos) << mate.output;

  // A rook up: the score is in centipawns, not points of 80 to the pawn.
  RunResult knight = RunProgram("xboard\nnew\nforce\nsd 2\nsetboard 4k3/8/8/8/8/8/8/R3K3 w - - 0 1\ngo\nquit\n",
                                TOURNAMENT_INI);
  lines = ThinkingLines(knight.output);
  ASSERT_FALSE(lines.empty()) << knight.output;
  EXPECT_GT(lines.back().score, 250) << knight.output;

  RunResult quiet = RunProgram("xboard\nnew\nsd 3\nnopost\ne2e4\nhint\npost\nd2d4\nquit\n", TOURNAMENT_INI);
  std::string before_post = quiet.output.substr(0, quiet.output.find("\nmove ") + 1);
  EXPECT_TRUE(ThinkingLines(before_post).empty()) << quiet.output;
  std::string hint = After(After(quiet.output, "\nmove "), "\n");
  EXPECT_EQ(hint.find("Hint: "), 0u) << quiet.output;
  EXPECT_EQ(quiet.output.find("ply  time"), std::string::npos) << quiet.output;
  EXPECT_FALSE(ThinkingLines(After(hint, "\n")).empty()) << quiet.output;
}

// Analysis searches on while the input is open and plays no move; a move
// restarts it on the new position (its lines then begin with black's move).
TEST(Xboard, AnalyzeSearchesTheCurrentPositionUntilTold) {
  std::string output = OutputWhileInputIsOpen("xboard\nnew\nforce\nanalyze\ne2e4\n", "never printed", 8);
  std::vector<Thinking> lines = ThinkingLines(After(output, "Thanks for playing me!\n"));
  ASSERT_FALSE(lines.empty()) << output;
  EXPECT_GE(lines.back().depth, 5) << output;
  char rank = lines.back().pv.size() > 3 ? lines.back().pv[2] : '?';
  EXPECT_TRUE(rank == '7' || rank == '8') << lines.back().pv;
  EXPECT_EQ(output.find("move "), std::string::npos) << output;

  // The analysis starts with "analyze" itself, not at the next line.
  std::string started = OutputWhileInputIsOpen("xboard\nnew\nforce\nanalyze\n", "never printed", 3);
  EXPECT_FALSE(ThinkingLines(After(started, "Thanks for playing me!\n")).empty()) << started;

  // xboard's "." asks for a status line now and then: the analysis goes on
  // as if it had not come, instead of starting again from depth 1.
  std::string asked = OutputWhileInputIsOpen("xboard\nnew\nforce\nanalyze\n.\n.\n", "never printed", 3);
  int first_iterations = 0;
  for (const Thinking& t : ThinkingLines(After(asked, "Thanks for playing me!\n"))) first_iterations += t.depth == 1;
  EXPECT_EQ(first_iterations, 1) << asked;

  // "quit" ends an analysis at once; "exit" leaves it, and "go" plays.
  RunResult quit = RunProgram("xboard\nnew\nanalyze\nquit\n", {}, 20);
  EXPECT_EQ(quit.exit_code, 0);
  RunResult left = RunXboard("new\nforce\nsd 2\nanalyze\ne2e4\nundo\n.\nexit\ngo\nquit\n");
  EXPECT_EQ(left.exit_code, 0);
  EXPECT_EQ(left.output.find("Error"), std::string::npos) << left.output;
  std::string move = FirstMove(left.output);
  EXPECT_EQ(move.size(), 4u) << left.output;
  EXPECT_TRUE(move[1] == '2' || move[1] == '1') << left.output;  // white's move: e2e4 was undone
}


// xboard sets up a position with "edit" in Analysis mode when the engine
// does not announce setboard. No analysis runs on the board being edited;
// the "." that ends the edit is no status request, and afterwards the
// analysis is of the edited board (two bare kings: only king moves).
TEST(Xboard, EditDuringAnalysisAnalysesTheEditedBoard) {
  TimedRun run = RunOnSchedule({{0, "xboard\nprotover 2\nnew\nforce\nanalyze\n"},
                                {1, "edit\n#\nKe1\nc\nKe8\n.\n"},
                                {2, "exit\n"},
                                {2.5, "quit\n"}},
                               30);
  const std::string output = Joined(run);
  ASSERT_GE(run.ended, 0) << "still running with its input open:\n" << output;
  EXPECT_LT(run.ended, 2.5 + 5) << output;
  EXPECT_EQ(run.exit_code, 0) << output;
  EXPECT_EQ(output.find("Error"), std::string::npos) << output;
  std::vector<Thinking> lines = ThinkingLines(output);
  ASSERT_FALSE(lines.empty()) << output;
  // From depth 1 twice: the initial position, then the edited one.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const Thinking& t) { return t.depth == 1; }), 2)
      << output;
  EXPECT_EQ(lines.back().pv.rfind(" e1", 0), 0u) << output;
}

// While the engine thinks on its move in a game, "?" makes it move at once
// and "quit" ends it without a move; any other line waits for the move and
// then runs ("ping" is answered after it). 30 s per move would be the move's
// time without them.
TEST(Xboard, QuestionMarkAndQuitAreReadWhileTheEngineThinks) {
  const std::string start =
      "xboard\nprotover 2\nnew\nforce\n"
      "setboard r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1\nst 30\ngo\n";
  TimedRun moved = RunOnSchedule({{0, start}, {1, "ping 5\n"}, {2, "?\n"}, {6, "quit\n"}}, 45);
  const std::string output = Joined(moved);
  const TimedLine* move = FindLine(moved, "move ");
  ASSERT_NE(move, nullptr) << output;
  EXPECT_GE(move->seconds, 2) << "moved before the \"?\":\n" << output;
  EXPECT_LT(move->seconds, 2 + 5) << output;
  const TimedLine* pong = FindLine(moved, "pong 5");
  ASSERT_NE(pong, nullptr) << output;
  EXPECT_GT(pong, move) << "the ping did not wait for the move:\n" << output;
  EXPECT_EQ(output.find("Error"), std::string::npos) << output;
  EXPECT_EQ(moved.exit_code, 0) << output;

  TimedRun quit = RunOnSchedule({{0, start}, {1, "quit\n"}}, 45);
  ASSERT_GE(quit.ended, 0) << Joined(quit);
  EXPECT_LT(quit.ended, 1 + 5) << Joined(quit);
  EXPECT_EQ(quit.exit_code, 0) << Joined(quit);
  EXPECT_EQ(FindLine(quit, "move "), nullptr) << Joined(quit);
  EXPECT_TRUE(EndsWith(Joined(quit), END_OF_PROGRAM)) << Joined(quit);
}

// "force", "result", "new", "undo" and "remove" while the engine thinks on
// a long clock end the thinking at once, without its move, and then run:
// the "ping" behind them is answered at once. Each one's check move is
// legal only on the board that line leaves, so a move made anyway, or a
// line not run, shows as an error. After it, force mode and "go" play on.
// "remove" leaves the engine on move with its colour, so it thinks again
// until a "force" comes.
TEST(Xboard, GameCommandsWhileTheEngineThinksEndItWithoutAMove) {
  constexpr double INTERRUPT_AT = 0.5;
  constexpr double FORCE_AT = 1.0;
  constexpr double CHECK_AT = 2.0;
  constexpr double QUIT_AT = 3.0;
  constexpr double PROMPT_SECONDS = 0.5;
  const std::string clock = "cores 2\nlevel 40 5 0\ntime 30000\notim 30000\n";
  const std::string black_thinks = "xboard\nprotover 2\nnew\n" + clock + "e2e4\n";
  struct Case {
    const char* name;
    std::string start;      // leaves the engine thinking on its move
    std::string interrupt;  // sent at INTERRUPT_AT
    std::string force;      // sent at FORCE_AT, when the engine thinks again
    const char* check_move;
  };
  const Case cases[] = {
      {"force", black_thinks, "force\nping 5\n", "", "e7e5"},
      {"result", black_thinks, "result 1-0 {x}\nping 5\n", "", "e7e5"},
      {"new", black_thinks, "new\nping 5\n", "", "e2e4"},
      {"undo", black_thinks, "undo\nping 5\n", "", "d2d4"},
      {"remove", "xboard\nprotover 2\nnew\nforce\ne2e4\ne7e5\ng1f3\n" + clock + "go\n", "remove\n", "force\nping 5\n",
       "e7e5"},
  };
  // One run; its fatal failures end only this case.
  auto expect_no_move = [&](const Case& c, const Fixture& files) {
    const std::string check = std::string("force\n") + c.check_move + "\nsd 3\ngo\n";
    const double ping_at = c.force.empty() ? INTERRUPT_AT : FORCE_AT;
    TimedRun run = RunOnSchedule(
        {{0, c.start}, {INTERRUPT_AT, c.interrupt}, {FORCE_AT, c.force}, {CHECK_AT, check}, {QUIT_AT, "quit\n"}}, 30,
        files);
    const std::string output = Joined(run);
    const TimedLine* pong = FindLine(run, "pong 5");
    ASSERT_NE(pong, nullptr) << output;
    EXPECT_LT(pong->seconds - ping_at, PROMPT_SECONDS) << output;
    const TimedLine* move = FindLine(run, "move ");
    ASSERT_NE(move, nullptr) << "no move after \"go\":\n" << output;
    EXPECT_GT(move, pong) << "the interrupted search moved:\n" << output;
    EXPECT_GE(move->seconds, CHECK_AT) << output;
    EXPECT_EQ(output.find("\nmove "), output.rfind("\nmove ")) << output;
    EXPECT_EQ(output.find("Error"), std::string::npos) << output;
    EXPECT_EQ(run.exit_code, 0) << output;
  };
  for (const Fixture& files : {Fixture{}, TOURNAMENT_INI}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (files.empty() ? " (classical)" : " (tournament)"));
      expect_no_move(c, files);
    }
  }
}

// What xboard 4.9.1 sends around a game, each in its place: "ping" is
// answered in every state (idle, force, a finished game, analysis, edit),
// "result" quietly ends the engine's play, and nothing is an error.
TEST(Xboard, CommandsOfAGameAroundTheMovesGetNoError) {
  RunResult run = RunXboard(
      "protover 2\naccepted myname\naccepted done\nnew\nrandom\nlevel 0 0:10 0.1\npost\nhard\neasy\n"
      "ping 1\nsd 2\nforce\ncomputer\nping 2\nname Opponent\ntime 1000\notim 1000\n"
      "f2f3\ne7e5\ng2g4\nd8h4\nping 3\n"       // fool's mate: a finished game
      "result 0-1 {Black mates}\nping 4\n"
      "new\nrandom\nlevel 0 0:10 0.1\npost\nhard\neasy\nping 5\ntime 1000\notim 1000\ne2e4\n"
      "?\ndraw\nresult 1-0 {White wins on time}\nd2d4\nping 6\n"  // no move after the result
      "force\nanalyze\nping 7\nexit\nedit\nping 8\n#\nKe1\nc\nKe8\n.\nping 9\n"
      "quit\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;
  size_t at = 0;
  for (int n = 1; n <= 9; ++n) {
    size_t pong = run.output.find("\npong " + std::to_string(n) + "\n", at);
    ASSERT_NE(pong, std::string::npos) << n << run.output;
    at = pong + 1;
  }
  // The result adds nothing: the next ping's answer follows the mate's line.
  EXPECT_NE(run.output.find("0-1 {-Black mates-}\npong 3\npong 4\n"), std::string::npos) << run.output;
  // One engine move in the second game, the answer to e2e4; none to d2d4.
  std::string second = After(run.output, "pong 5\n");
  EXPECT_EQ(second.find("\nmove "), second.rfind("\nmove ")) << run.output;
  EXPECT_NE(second.find("\nmove "), std::string::npos) << run.output;
  EXPECT_EQ(After(second, "pong 6").find("\nmove "), std::string::npos) << run.output;
}

// xboard takes any engine line that says "not found" (or one of a few other
// phrases) for a failed start. Start-up in a folder with the INI file and
// no book used to print one before the "xboard" command arrived.
TEST(Xboard, StartUpSaysNothingThatReadsAsAFailedStart) {
  const Fixture shipped_ini_only = {
      {"varnholt_5_00.ini", ReadFile(std::string(VARNHOLT_SOURCE_DIR) + "/run/varnholt_5_00.ini")}};
  RunResult run = RunProgram("xboard\nprotover 2\nnew\nquit\n", shipped_ini_only);
  EXPECT_EQ(run.exit_code, 0);
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);)
    for (const char* phrase : {"not found", "No such file", "Permission denied", "can't alloc"})
      EXPECT_EQ(line.find(phrase), std::string::npos) << line;
  // The interface still learns which files the engine uses and misses.
  EXPECT_NE(run.output.find("\n# INI file varnholt_5_00.ini\n# no book file varnholt.vbk"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("feature done=1\n"), std::string::npos) << run.output;

  // A console command shows start-up's lines as ever, above the first prompt.
  RunResult console = RunProgram("d\nexit\n", shipped_ini_only);
  EXPECT_NE(console.output.find("varnholt_5_00.ini found. Loading engine attributes.\n"), std::string::npos)
      << console.output;
  EXPECT_NE(console.output.find("Book file varnholt.vbk not found.\nVarnholt> "), std::string::npos)
      << console.output;
  RunResult nothing = RunProgram("", shipped_ini_only);
  EXPECT_TRUE(EndsWith(nothing.output, "Book file varnholt.vbk not found.\nVarnholt> " + std::string(END_OF_PROGRAM)))
      << nothing.output;
}

// Only a pipe can have a GUI at its other end: a person at a terminal reads
// every start-up line at once, also when the first command typed is
// "xboard".
TEST(Xboard, AtATerminalStartUpLinesAreAllShown) {
  namespace fs = std::filesystem;
  const std::string ini = ReadFile(std::string(VARNHOLT_SOURCE_DIR) + "/run/varnholt_5_00.ini");
  const std::string input = "xboard\nprotover 2\nquit\n";
  int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const std::string terminal_name = ptsname(terminal);
  char folder_name[] = "/tmp/varnholt-terminal-XXXXXX";
  ASSERT_NE(mkdtemp(folder_name), nullptr);
  std::ofstream(fs::path(folder_name) / "varnholt_5_00.ini") << ini;
  int from_program[2];
  ASSERT_EQ(pipe(from_program), 0);
  pid_t pid = fork();
  if (pid == 0) {
    int typed = open(terminal_name.c_str(), O_RDWR | O_NOCTTY);
    if (typed < 0 || chdir(folder_name) != 0) _exit(127);
    dup2(typed, STDIN_FILENO);
    dup2(from_program[1], STDOUT_FILENO);
    for (int fd : {typed, terminal, from_program[0], from_program[1]}) close(fd);
    execl(VARNHOLT_BINARY, "varnholt", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(from_program[1]);
  ASSERT_EQ(write(terminal, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  std::string output;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!EndsWith(output, END_OF_PROGRAM) && std::chrono::steady_clock::now() < deadline) {
    pollfd ready = {from_program[0], POLLIN, 0};
    if (poll(&ready, 1, 50) <= 0) continue;
    char chunk[4096];
    ssize_t count = read(from_program[0], chunk, sizeof chunk);
    if (count <= 0) break;
    output.append(chunk, static_cast<size_t>(count));
  }
  EXPECT_NE(output.find("Book file varnholt.vbk not found.\nVarnholt> \n# INI file"), std::string::npos) << output;
  EXPECT_NE(output.find("feature done=1\n"), std::string::npos) << output;
  close(terminal);
  const auto end_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (waitpid(pid, nullptr, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > end_deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      break;
    }
    poll(nullptr, 0, 10);
  }
  close(from_program[0]);
  fs::remove_all(folder_name);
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

// The INI's level reaches xboard games: the search keeps to the level's
// nodes and still plays, where full strength on the same clock searches
// past them.
TEST(Xboard, IniLevelLimitsTheSearch) {
  const std::string game = "xboard\nnew\npost\nlevel 0 1 0\ntime 6000\notim 6000\ngo\nquit\n";
  auto last_nodes = [](const std::string& output) {
    long long last = -1;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      int depth, score, centiseconds;
      long long nodes;
      if (fields >> depth >> score >> centiseconds >> nodes) last = nodes;
    }
    return last;
  };
  RunResult level =
      RunProgram(game, {{"varnholt_5_00.ini", "#STRENGTH_ELO " + std::to_string(STRENGTH_MIN_ELO) + "\n"}});
  EXPECT_NE(FirstMove(level.output), "") << level.output;
  long long level_nodes = last_nodes(level.output);
  ASSERT_GT(level_nodes, 0) << level.output;
  search_mode = SEARCH_TOURNAMENT;
  strength_limited = 1;
  strength_elo = STRENGTH_MIN_ELO;
  const long long budget = StrengthNodeBudget();
  strength_limited = 0;
  // The poll that enforces the budget comes every 1024 nodes of a kind.
  EXPECT_LE(level_nodes, budget + 2 * 1024) << level.output;
  RunResult full = RunProgram(game, TOURNAMENT_INI);
  EXPECT_NE(FirstMove(full.output), "") << full.output;
  EXPECT_GT(last_nodes(full.output), budget + 2 * 1024) << full.output;
}
