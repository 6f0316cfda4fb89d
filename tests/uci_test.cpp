// The UCI loop end to end. Scripted sessions run the program with a file as
// standard input and compare the whole output with reviewed transcripts, or
// check its lines; sessions that depend on when a line arrives ("stop",
// "isready" during a search) talk to the program through pipes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/settings.h"
#include "search/strength.h"
#include "text_scan.h"
#include "transcript.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const std::string SHIPPED_BOOK = std::string(VARNHOLT_SOURCE_DIR) + "/run/varnholt.vbk";

RunResult RunUci(const std::string& commands, const Fixture& files = {}) {
  return RunUciScript("uci\n" + commands, files);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : Lines(text))
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  return found;
}

// What the loop printed, from the line after the handshake's "uciok".
// What the session answered after the handshake and the two lines that
// name the INI file and the book (tested on their own).
std::string AfterHandshake(const std::string& output) {
  // The INI file, the book and the evaluation.
  const int report_lines = 3;
  size_t at = output.find("uciok\n");
  if (at == std::string::npos) return std::string();
  at += 6;
  for (int i = 0; i < report_lines && output.compare(at, 12, "info string ") == 0; ++i)
    at = output.find('\n', at) + 1;
  return output.substr(at);
}

long long Field(const std::string& info, const std::string& name) {
  const std::string number = NumberAfter(info, " " + name + " ");
  return number.empty() ? -1 : std::stoll(number);
}

// The first `count` moves of the line after " pv " (the first " pv " that
// has as many); none when there is no such line.
std::vector<std::string> PvMoves(const std::string& info, size_t count) {
  std::vector<std::string> moves;
  for (size_t pv = info.find(" pv "); pv != std::string::npos; pv = info.find(" pv ", pv + 1)) {
    moves.clear();
    for (size_t at = pv + 4; moves.size() < count; ) {
      const size_t end = WordEnd(info, at);
      if (end == at || (moves.size() + 1 < count && !At(info, end, " "))) break;
      moves.push_back(info.substr(at, end - at));
      at = end + 1;
    }
    if (moves.size() == count) return moves;
  }
  return {};
}

PipeSession StartUci() {
  PipeSession s = Start();
  Send(s, "uci\n");
  EXPECT_NE(WaitFor(s, "uciok", 10000), "");
  return s;
}

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

TEST(Uci, DepthSearchPrintsOneInfoLinePerIterationAndALegalMove) {
  RunResult run = RunUci("isready\nposition startpos moves e2e4\ngo depth 5\nquit\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(LinesStartingWith(run.output, "info depth ").size(), 5u);
  ExpectGolden("uci_depth_search", MaskUci(run.output));
}

TEST(Uci, HandshakeListsTheOptionsWithTheIniDefaults) {
  RunResult run = RunUci("quit\n", {{"varnholt_5_00.ini", "#TRANSPOSITION_TABLE_MEMORY_MB 16\n#OPENING_BOOK_FILENAME my.vbk\n"}});
  EXPECT_EQ(run.exit_code, 0);
  ExpectGolden("uci_handshake_ini", run.output);
}

TEST(Uci, SetOptionAnswersWhatItCannotUse) {
  RunResult run = RunUci(
      "setoption name Hash value 8\n"
      "setoption name hash value lots\n"
      "setoption name OwnBook value maybe\n"
      "setoption name Clear Hash\n"
      "setoption name BookFile value missing.vbk\n"
      "setoption name BookFile value a-name-longer-than-the-book-name-buffer.vbk\n"
      "setoption name Contempt value 3\n"
      "setoption value 3\n"
      "uci\n"
      "position startpos\n"
      "go depth 3\n"
      "quit\n");
  EXPECT_EQ(run.exit_code, 0);
  // The handshake after "setoption name Hash value 8" shows the new size.
  EXPECT_NE(run.output.find("option name Hash type spin default 8 min 1 max 16384"), std::string::npos);
  ExpectGolden("uci_setoption", MaskUci(AfterHandshake(run.output)));
}

TEST(Uci, HashThatCannotBeAllocatedKeepsTheTable) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers reserve terabytes of address space: a limit on it tests nothing here";
#endif
  constexpr long ADDRESS_SPACE = 400L * 1024 * 1024;
  RunResult run = RunProgramWithMemoryLimit("uci\nsetoption name Hash value 4000\nposition startpos\ngo depth 4\nquit\n",
                                            {}, ADDRESS_SPACE);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("info string no memory for a Hash of 4000 MB: the table keeps its 16 MB\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(LinesStartingWith(run.output, "info depth ").size(), 4u);
  EXPECT_EQ(LinesStartingWith(run.output, "bestmove ").size(), 1u);
}

// Each set-up is shown by the per-move counts of "go perft 1".
TEST(Uci, PositionsFromFenAndMoves) {
  RunResult run = RunUci(
      // castling given as the king's two-square move, both sides
      "position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1g1 e8c8\ngo perft 1\n"
      // en passant, then a promotion to a knight with a capture
      "position fen 4k3/1p6/8/2P5/8/8/6p1/4K2R b K - 0 1 moves b7b5 c5b6 g2h1n\ngo perft 1\n"
      // a game from the start, the FEN fields given in full
      "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 moves d2d4 d7d5 c2c4\n"
      "go perft 2\n"
      // the counters missing: the loader's defaults
      "position fen 4k3/8/8/8/8/8/4P3/4K3 w\ngo perft 1\n"
      "position startpos moves\ngo perft 1\n"
      "quit\n");
  EXPECT_EQ(run.exit_code, 0);
  ExpectGolden("uci_positions", AfterHandshake(run.output));
}

// A broken line is answered with one "info string" and leaves the position
// set up by the line before it; the counts show that position.
TEST(Uci, BrokenPositionLinesLeaveThePositionAsItWas) {
  const std::string good = "position startpos moves e2e4 e7e5\n";
  const std::string reference = AfterHandshake(RunUci(good + "go perft 1\nquit\n").output);
  struct Case {
    const char* line;
    const char* reply;
  } cases[] = {
      {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1", "bad FEN"},
      {"position fen 4k3/8/8/8/8/8/8/4K3 x - - 0 1 moves e1e2", "bad FEN"},
      {"position fen 4k3/8/8/8/8/8/8/4R1K1 w - - 0 1", "side not to move is in check"},
      {"position fen", "bad FEN"},
      {"position", "position needs startpos or fen"},
      {"position midgame", "position needs startpos or fen"},
      {"position startpos e2e4", "position expects moves"},
      {"position startpos moves e2e4 e7e5 e1e2 e8e7 e2e3 e7e5", "illegal move e7e5"},
      {"position startpos moves e2e5", "illegal move e2e5"},
      {"position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1 f6e4 e1g1", "illegal move e1g1"},
      {"position startpos moves e2e4q", "illegal move e2e4q"},
      {"position startpos moves E2E4", "illegal move E2E4"},
      {"position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8x", "illegal move a7a8x"},
      {"position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8", "illegal move a7a8"},
      {"position startpos moves e2e4 xyzzy", "illegal move xyzzy"},
  };
  for (const Case& c : cases) {
    RunResult run = RunUci(good + c.line + "\ngo perft 1\nquit\n");
    std::vector<std::string> notes = LinesStartingWith(AfterHandshake(run.output), "info string ");
    ASSERT_EQ(notes.size(), 1u) << c.line << "\n" << run.output;
    EXPECT_NE(notes[0].find(c.reply), std::string::npos) << c.line << ": " << notes[0];
    EXPECT_NE(notes[0].find("the position is unchanged"), std::string::npos) << notes[0];
    std::string after = AfterHandshake(run.output);
    EXPECT_EQ(MaskVolatile(after.substr(after.find('\n') + 1)), MaskVolatile(reference)) << c.line;
  }
}

TEST(Uci, MateScoresAndNoMoveToPlay) {
  RunResult run = RunUci(
      "position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1\ngo depth 3\n"  // Ra8 mates
      "position fen 6k1/8/8/8/8/8/r4PPP/6K1 b - - 0 1 moves a2a1\ngo depth 3\n"  // white is mated
      "position fen k7/2K5/8/8/8/8/8/1R6 b - - 0 1\ngo depth 4\n"  // black is mated in 1
      "position fen k7/8/1Q6/8/8/8/8/7K b - - 0 1\ngo depth 3\n"  // stalemate
      "quit\n");
  EXPECT_EQ(run.exit_code, 0);
  ExpectGolden("uci_mate_scores", MaskUci(AfterHandshake(run.output)));
}

TEST(Uci, NodeLimitEndsTheSearch) {
  RunResult run = RunUci("position startpos\ngo nodes 20000\nquit\n");
  EXPECT_EQ(run.exit_code, 0);
  std::vector<std::string> infos = LinesStartingWith(run.output, "info depth ");
  ASSERT_FALSE(infos.empty()) << run.output;
  // The limit is checked at the clock's polls, every 1024 nodes of a kind:
  // the last line, at the cut, may pass it by that much of each kind.
  ASSERT_GE(infos.size(), 2u);
  EXPECT_LE(Field(infos[infos.size() - 2], "nodes"), 20000);
  EXPECT_LE(Field(infos.back(), "nodes"), 20000 + 2 * 1024);
  EXPECT_EQ(LinesStartingWith(run.output, "bestmove ").size(), 1u);
  EXPECT_EQ(LinesStartingWith(run.output, "bestmove 0000").size(), 0u);
}

TEST(Uci, TimedSearchesAnswerWithinTheirBudget) {
  struct Case {
    const char* go;
    double at_least_ms, at_most_ms;
  } cases[] = {
      {"go movetime 300", 250, 1500},
      {"go wtime 4000 btime 100 winc 0 binc 0", 150, 1500},  // white's clock: a twentieth
      {"go btime 4000 wtime 60 movestogo 1", 0, 400},        // white has 60 ms: 10 above the reserve
      {"go wtime -200 btime 4000 winc 100", 0, 400},          // white's flag has fallen
      {"go depth 40 movetime 200", 150, 1500},                // the first limit reached ends it
  };
  PipeSession s = StartUci();
  // The classical search's clock; the tournament search plans its own.
  Send(s, "setoption name SearchMode value classic\n");
  for (const Case& c : cases) {
    Send(s, "position startpos moves e2e4 e7e5\n");
    auto start = Clock::now();
    Send(s, std::string(c.go) + "\n");
    std::string best = WaitFor(s, "bestmove ", 10000);
    double ms = MsSince(start);
    EXPECT_NE(best, "") << c.go;
    EXPECT_NE(best, "bestmove 0000") << c.go;
    EXPECT_GE(ms, c.at_least_ms) << c.go;
    EXPECT_LE(ms, c.at_most_ms) << c.go;
  }
  Send(s, "quit\n");
  EXPECT_EQ(Finish(s), 0);
}

TEST(Uci, InfiniteSearchAnswersOnlyAfterStop) {
  PipeSession s = StartUci();
  Send(s, "position startpos\ngo infinite\n");
  EXPECT_EQ(WaitFor(s, "bestmove", 1000), "");  // still thinking after a second
  auto sent = Clock::now();
  Send(s, "stop\n");
  std::string best = WaitFor(s, "bestmove ", 5000);
  EXPECT_NE(best, "");
  EXPECT_NE(best, "bestmove 0000");
  EXPECT_LT(MsSince(sent), 500);
  EXPECT_FALSE(LinesStartingWith(s.seen, "info depth ").empty());
  // A search that reaches its depth before the stop still waits for it.
  Send(s, "go infinite depth 2\n");
  EXPECT_EQ(WaitFor(s, "bestmove", 500), "");
  EXPECT_EQ(LinesStartingWith(s.seen, "info depth 2 ").size(), 2u);
  Send(s, "stop\n");
  EXPECT_NE(WaitFor(s, "bestmove ", 5000), "");
  Send(s, "quit\n");
  EXPECT_EQ(Finish(s), 0);
}

TEST(Uci, IsreadyIsAnsweredWhileTheSearchRuns) {
  PipeSession s = StartUci();
  Send(s, "position startpos\ngo infinite\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Send(s, "isready\n");
  EXPECT_NE(WaitFor(s, "readyok", 1000), "");
  EXPECT_EQ(LinesStartingWith(s.seen, "bestmove").size(), 0u);
  // Lines that are no search command wait for the search to end.
  Send(s, "position startpos moves e2e4\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Send(s, "stop\ngo depth 1\n");
  std::string first = WaitFor(s, "bestmove ", 5000);
  std::string second = WaitFor(s, "bestmove ", 5000);
  EXPECT_NE(first, "");
  // The second search is black's: a black pawn or piece moves.
  ASSERT_GE(second.size(), 12u) << s.seen;
  EXPECT_GE(second[10], '5') << second;
  Send(s, "quit\n");
  EXPECT_EQ(Finish(s), 0);
}

TEST(Uci, QuitDuringASearchEndsTheProgram) {
  PipeSession s = StartUci();
  Send(s, "position startpos\ngo infinite\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto sent = Clock::now();
  Send(s, "quit\n");
  EXPECT_NE(WaitFor(s, "bestmove ", 2000), "");
  EXPECT_EQ(Finish(s, 2000), 0);
  EXPECT_LT(MsSince(sent), 1000);
}

TEST(Uci, EndOfInputDuringAnInfiniteSearchEndsTheProgram) {
  PipeSession s = StartUci();
  Send(s, "position startpos\ngo infinite\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(Finish(s, 2000), 0);
}

// Lines that wait when a search starts are read as it runs: "isready" is
// answered and "stop" ends the search at once; "quit" ends the program; the
// other lines run after the search, in order.
TEST(Uci, LinesWaitingWhenASearchStartsAreReadDuringIt) {
  struct Case {
    const char* input;
    const char* expected_reply;  // the line before "bestmove", or nullptr
    bool searched_after;         // a second search answered
  } cases[] = {
      {"position startpos\ngo movetime 20000\nisready\nstop\nquit\n", "readyok", false},
      {"position startpos\ngo depth 40\nposition startpos moves e2e4\nstop\ngo depth 1\nquit\n", nullptr, true},
      {"position startpos\ngo infinite\nquit\n", nullptr, false},
      {"position startpos\ngo\nquit\n", nullptr, false},
      {"position startpos\ngo wtime 600000 btime 600000\nquit\n", nullptr, false},
  };
  for (const Case& c : cases) {
    auto start = Clock::now();
    RunResult run = RunProgram(std::string("uci\n") + c.input, {}, 30);
    EXPECT_LT(MsSince(start), 5000) << c.input;
    EXPECT_EQ(run.exit_code, 0) << c.input;
    std::vector<std::string> lines = Lines(AfterHandshake(run.output));
    std::vector<std::string> best = LinesStartingWith(run.output, "bestmove ");
    ASSERT_EQ(best.size(), c.searched_after ? 2u : 1u) << c.input << run.output;
    EXPECT_NE(best[0], "bestmove 0000") << c.input;
    if (c.expected_reply != nullptr) {
      EXPECT_EQ(LinesStartingWith(run.output, c.expected_reply).size(), 1u);
    }
    // The second search is black's: a black pawn or piece moves.
    if (c.searched_after) {
      EXPECT_GE(best[1][10], '5') << best[1];
    }
  }
  // "isready" behind a "go" comes back long before the search ends.
  PipeSession s = StartUci();
  Send(s, "position startpos\ngo movetime 3000\nisready\n");
  auto sent = Clock::now();
  EXPECT_NE(WaitFor(s, "readyok", 1000), "");
  EXPECT_LT(MsSince(sent), 1000);
  EXPECT_EQ(LinesStartingWith(s.seen, "bestmove").size(), 0u);
  Send(s, "stop\n");
  EXPECT_NE(WaitFor(s, "bestmove ", 1000), "");
  EXPECT_EQ(LinesStartingWith(s.seen, "readyok").size(), 1u);
  Send(s, "quit\n");
  EXPECT_EQ(Finish(s), 0);
}

// A "go" whose number cannot be read still answers: a note names the
// keyword and what came in the number's place, the keyword counts as not
// given (a number beyond the range is held at its end), and the search runs
// with the rest. Where the rest bounds nothing the search runs until "stop",
// as a bare "go" does.
TEST(Uci, GoWithABadNumberSaysSoAndStillAnswers) {
  struct Case {
    const char* go;
    const char* note;  // the note's text after "info string go: "
    bool ends_by_itself;
  } cases[] = {
      {"go wtime 300000.5 btime 300000 winc 2000 binc 2000", "wtime 300000.5 is no whole number; ignored", false},
      {"go movetime 1e3", "movetime 1e3 is no whole number; ignored", false},
      {"go nodes 99999999999999999999", "nodes 99999999999999999999 is out of range; read as 9223372036854775807",
       false},
      {"go depth", "depth needs a number; ignored", false},
      {"go wtime btime 100", "wtime needs a number, not btime; ignored", false},
      {"go mate", "mate needs a number; ignored", false},
      {"go depth 3 movetime 2.5", "movetime 2.5 is no whole number; ignored", true},
      {"go nodes 5000 depth 1e2", "depth 1e2 is no whole number; ignored", true},
      {"go depth x perft 2", "depth x is no whole number; ignored", true},  // the perft runs
      {"go depth -99999999999999999999", "depth -99999999999999999999 is out of range; read as -9223372036854775807",
       true},  // depth 1
      // A word longer than the copy the note shows is judged whole.
      {"go depth 2 nodes 12345678901234567890123456789012345678x", "is no whole number; ignored", true},
  };
  PipeSession s = StartUci();
  for (const Case& c : cases) {
    Send(s, "position startpos\n" + std::string(c.go) + "\n");
    std::string note = WaitFor(s, "info string go: ", 2000);
    EXPECT_NE(note.find(c.note), std::string::npos) << c.go << ": " << note;
    const bool perft = std::string(c.go).find("perft") != std::string::npos;
    const char* answer = perft ? "Nodes: " : "bestmove ";
    if (!c.ends_by_itself) {
      EXPECT_EQ(WaitFor(s, answer, 300), "") << c.go << ": answered before stop";
      Send(s, "stop\n");
    }
    std::string best = WaitFor(s, answer, 5000);
    EXPECT_NE(best, "") << c.go << s.seen;
    EXPECT_NE(best, "bestmove 0000") << c.go;
  }
  Send(s, "quit\n");
  EXPECT_EQ(Finish(s), 0);
}

// "go" lines of other odd shapes that are still well formed: no note, and
// the limit they mean.
TEST(Uci, GoLinesOfOddShapesSearchAsTheySay) {
  struct Case {
    const char* go;
    size_t iterations;  // "info depth" lines; 0 when not counted
  } cases[] = {
      {"go depth -5", 1},                      // no depth is no move to play: depth 1
      {"go depth 0", 1},
      {"go depth 4 depth 2", 2},               // the last of a keyword counts
      {"go depth +3", 3},
      {"go nodes -5", 0},
      {"go movetime -5", 0},
      {"go movetime 100000 movetime 50", 0},   // the search ends at the second's 50 ms
      {"go wtime -200 btime -200", 0},
      {"go mate -2 depth 2", 2},               // no mate to look for: the depth
      {"go depth 2 unknownword 7", 2},
  };
  for (const Case& c : cases) {
    RunResult run = RunUci("position startpos\n" + std::string(c.go) + "\nquit\n");
    EXPECT_EQ(run.exit_code, 0) << c.go;
    EXPECT_TRUE(LinesStartingWith(run.output, "info string go:").empty()) << c.go << run.output;
    std::vector<std::string> best = LinesStartingWith(run.output, "bestmove ");
    ASSERT_EQ(best.size(), 1u) << c.go << run.output;
    EXPECT_NE(best[0], "bestmove 0000") << c.go;
    if (c.iterations > 0) {
      EXPECT_EQ(LinesStartingWith(run.output, "info depth ").size(), c.iterations) << c.go;
    }
  }
  // An analysis with a repeated keyword still waits for "stop", then answers.
  PipeSession s = StartUci();
  Send(s, "position startpos\ngo infinite infinite depth 2\n");
  EXPECT_EQ(WaitFor(s, "bestmove", 400), "");
  Send(s, "stop\n");
  EXPECT_NE(WaitFor(s, "bestmove ", 5000), "");
  EXPECT_TRUE(LinesStartingWith(s.seen, "info string go:").empty()) << s.seen;
  Send(s, "quit\n");
  EXPECT_EQ(Finish(s), 0);
}

TEST(Uci, UnknownWordsAreIgnoredAndTheEndOfInputQuits) {
  std::string overlong = "position startpos moves" + std::string(140000, ' ') + "e2e4\n";
  RunResult run = RunUci("joho isready\nfoo bar\n\n   \nstop\nponderhit\n" + overlong +
                         "debug on\nregister later\ngo depth 1 searchmoves e2e4 wibble\n");
  EXPECT_EQ(run.exit_code, 0);
  ExpectGolden("uci_unknown_words", MaskUci(AfterHandshake(run.output)));
}

TEST(Uci, BookMoveIsAnnouncedAndOwnBookTurnsItOff) {
  Fixture files = {{"varnholt_5_00.ini", "#OPENING_BOOK_FILENAME book.vbk\n"}, {"book.vbk", ReadFile(SHIPPED_BOOK)}};
  RunResult run = RunUci("position startpos\ngo depth 2\nsetoption name OwnBook value false\ngo depth 2\n"
                         "setoption name OwnBook value true\ngo infinite depth 2\nstop\nquit\n",
                         files);
  EXPECT_EQ(run.exit_code, 0);
  std::vector<std::string> lines = Lines(AfterHandshake(run.output));
  ASSERT_GE(lines.size(), 4u) << run.output;
  EXPECT_EQ(lines[0].rfind("info string book move ", 0), 0u) << run.output;
  EXPECT_EQ(lines[1], "bestmove " + lines[0].substr(22)) << run.output;
  // Without the book, and in an analysis, the search runs.
  EXPECT_EQ(lines[2].rfind("info depth 1 ", 0), 0u) << run.output;
  EXPECT_EQ(LinesStartingWith(run.output, "info string book move").size(), 1u) << run.output;
  EXPECT_EQ(LinesStartingWith(run.output, "info depth ").size(), 4u) << run.output;
  EXPECT_EQ(run.output.find("Choosing move"), std::string::npos);
}

TEST(Uci, BookFileOptionReadsAnotherBook) {
  Fixture files = {{"other.vbk", ReadFile(SHIPPED_BOOK)}, {"bad.vbk", "[Book IO Version: 9.99]"}};
  RunResult run = RunUci("setoption name BookFile value bad.vbk\nposition startpos\ngo depth 1\n"
                         "setoption name BookFile value other.vbk\ngo depth 1\nquit\n",
                         files);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find("info string book file bad.vbk not a book of this version: the book in memory is kept\n"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("info string book other.vbk loaded, "), std::string::npos) << run.output;
  EXPECT_EQ(LinesStartingWith(run.output, "info string book move ").size(), 1u) << run.output;
}

// The delay from "stop" to "bestmove" over many tries, printed as a
// distribution. VARNHOLT_STOP_TRIES sets the number of tries. The median
// is about 1 ms in Release; the sanitizers slow the search between two
// polls some sevenfold (7 ms idle, 11 ms once under the other tests' load),
// so their bar allows for it.
#if defined(__SANITIZE_ADDRESS__)
static constexpr double STOP_DELAY_MEDIAN_MS = 30.0;
#else
static constexpr double STOP_DELAY_MEDIAN_MS = 10.0;
#endif
TEST(Uci, StopDelayDistribution) {
  const char* tries_text = std::getenv("VARNHOLT_STOP_TRIES");
  int tries = tries_text != nullptr ? std::atoi(tries_text) : 100;
  PipeSession s = StartUci();
  // The reader's delay, measured with the search whose 1024 nodes between
  // polls stay short also under the sanitizers.
  Send(s, "setoption name SearchMode value classic\n");
  std::vector<double> delays;
  for (int i = 0; i < tries; ++i) {
    Send(s, i % 2 == 0 ? "position startpos\ngo infinite\n"
                       : "position startpos moves e2e4 e7e5 g1f3 b8c6\ngo infinite\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + i % 30));
    auto sent = Clock::now();
    Send(s, "stop\n");
    ASSERT_NE(WaitFor(s, "bestmove ", 5000), "") << "try " << i;
    delays.push_back(MsSince(sent));
  }
  Send(s, "quit\n");
  EXPECT_EQ(Finish(s), 0);
  std::sort(delays.begin(), delays.end());
  auto at = [&](double q) { return delays[static_cast<size_t>(q * (delays.size() - 1))]; };
  std::printf("stop delay over %d tries (ms): min %.3f median %.3f p90 %.3f p99 %.3f max %.3f\n", tries,
              delays.front(), at(0.5), at(0.9), at(0.99), delays.back());
  EXPECT_LT(at(0.5), STOP_DELAY_MEDIAN_MS);
}

// "go ponder" thinks until "ponderhit" or "stop", whatever its limits; after
// "ponderhit" its clock runs from then.
TEST(Uci, PonderWaitsForPonderhitThenKeepsItsTime) {
  for (const char* mode : {"classic", "tournament"}) {
    PipeSession s = StartUci();
    Send(s, std::string("setoption name SearchMode value ") + mode + "\nsetoption name Ponder value true\n");
    Send(s, "position startpos moves e2e4 e7e5\ngo ponder movetime 300\n");
    EXPECT_EQ(WaitFor(s, "bestmove", 800), "") << mode;  // past its movetime: still pondering
    auto hit = Clock::now();
    Send(s, "ponderhit\n");
    EXPECT_NE(WaitFor(s, "bestmove ", 3000), "") << mode;
    EXPECT_GE(MsSince(hit), 250) << mode;
    EXPECT_LE(MsSince(hit), 1500) << mode;
    // A depth that runs out while pondering still waits; "stop" answers.
    Send(s, "go ponder depth 2\n");
    EXPECT_EQ(WaitFor(s, "bestmove", 500), "") << mode;
    Send(s, "stop\n");
    std::string best = WaitFor(s, "bestmove ", 1000);
    EXPECT_NE(best, "") << mode;
    // A ponderhit after the depth ran out answers at once.
    Send(s, "go ponder depth 1\n");
    EXPECT_EQ(WaitFor(s, "bestmove", 300), "") << mode;
    auto late = Clock::now();
    Send(s, "ponderhit\n");
    EXPECT_NE(WaitFor(s, "bestmove ", 1000), "") << mode;
    EXPECT_LT(MsSince(late), 500) << mode;
    Send(s, "quit\n");
    EXPECT_EQ(Finish(s), 0) << mode;
  }
}

// "bestmove X ponder Y" names a legal reply to X: the line's second move.
TEST(Uci, BestmoveNamesTheExpectedReply) {
  for (const char* mode : {"classic", "tournament"}) {
    RunResult run = RunUci(std::string("setoption name SearchMode value ") + mode +
                           "\nposition startpos moves e2e4 e7e5\ngo depth 5\nquit\n");
    std::vector<std::string> infos = LinesStartingWith(run.output, "info depth ");
    std::vector<std::string> best = LinesStartingWith(run.output, "bestmove ");
    ASSERT_EQ(best.size(), 1u) << run.output;
    ASSERT_FALSE(infos.empty());
    const std::vector<std::string> pv = PvMoves(infos.back(), 2);
    ASSERT_EQ(pv.size(), 2u) << infos.back();
    EXPECT_EQ(best[0], "bestmove " + pv[0] + " ponder " + pv[1]) << mode;
  }
}

TEST(Uci, MultiPvReportsDistinctLinesBestFirst) {
  for (const char* mode : {"classic", "tournament"}) {
    RunResult run = RunUci(std::string("setoption name SearchMode value ") + mode +
                           "\nsetoption name MultiPV value 3\nposition startpos moves e2e4\ngo depth 4\n"
                           // fewer legal moves than lines: one line each
                           "position fen 7k/8/8/8/8/8/8/K7 w - - 0 1\ngo depth 2\n"
                           "setoption name MultiPV value 1\nposition startpos moves e2e4\ngo depth 4\nquit\n");
    std::vector<std::string> best = LinesStartingWith(run.output, "bestmove ");
    ASSERT_EQ(best.size(), 3u) << run.output;
    std::vector<std::string> lines = Lines(AfterHandshake(run.output));
    std::vector<std::string> depth4;
    for (const std::string& line : lines) {
      if (line.rfind("bestmove", 0) == 0) break;
      if (line.rfind("info depth 4 ", 0) == 0) depth4.push_back(line);
    }
    ASSERT_EQ(depth4.size(), 3u) << run.output;
    std::vector<std::string> first_moves;
    for (int k = 0; k < 3; ++k) {
      EXPECT_NE(depth4[k].find(" multipv " + std::to_string(k + 1) + " "), std::string::npos) << depth4[k];
      const std::vector<std::string> pv = PvMoves(depth4[k], 1);
      ASSERT_EQ(pv.size(), 1u) << depth4[k];
      first_moves.push_back(pv[0]);
    }
    EXPECT_NE(first_moves[0], first_moves[1]);
    EXPECT_NE(first_moves[1], first_moves[2]);
    EXPECT_NE(first_moves[0], first_moves[2]);
    EXPECT_EQ(best[0].substr(9, 4), first_moves[0]);
    // The king in the corner has three moves.
    EXPECT_EQ(LinesStartingWith(run.output, "info depth 2 seldepth 2 multipv ").size(), 3u) << run.output;
    // One line again: no multipv numbers, and the same search as always.
    size_t last = run.output.rfind("bestmove ", run.output.rfind("bestmove ") - 1);
    std::string single = run.output.substr(last);
    EXPECT_EQ(single.find("multipv"), std::string::npos);
    EXPECT_EQ(LinesStartingWith(single, "info depth ").size(), 4u) << single;
  }
}

TEST(Uci, SearchmovesRestrictsTheRoot) {
  for (const char* mode : {"classic", "tournament"}) {
    RunResult run = RunUci(std::string("setoption name SearchMode value ") + mode +
                           "\nposition startpos\ngo depth 3 searchmoves a2a3 h2h4 e2e5 zz\n"
                           "go depth 2 searchmoves e7e5\nquit\n");
    std::vector<std::string> best = LinesStartingWith(run.output, "bestmove ");
    ASSERT_EQ(best.size(), 2u) << run.output;
    EXPECT_TRUE(best[0].rfind("bestmove a2a3", 0) == 0 || best[0].rfind("bestmove h2h4", 0) == 0) << best[0];
    for (const std::string& info : LinesStartingWith(run.output, "info depth 3"))
      EXPECT_TRUE(info.find(" pv a2a3") != std::string::npos || info.find(" pv h2h4") != std::string::npos) << info;
    // None legal: every move is searched, after a note.
    EXPECT_EQ(LinesStartingWith(run.output, "info string searchmoves names no legal move").size(), 1u);
    EXPECT_NE(best[1], "bestmove 0000");
  }
}

TEST(Uci, GoMateStopsAtTheMate) {
  for (const char* mode : {"classic", "tournament"}) {
    // Mate in two: 1. Qg7+?? no; the rook lift 1. Rb7 and 2. Ra8 (black king boxed in on h8).
    RunResult run = RunUci(std::string("setoption name SearchMode value ") + mode +
                           "\nposition fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1\ngo mate 1\n"
                           "position startpos\ngo mate 1\nquit\n");
    std::vector<std::string> best = LinesStartingWith(run.output, "bestmove ");
    ASSERT_EQ(best.size(), 2u) << run.output;
    EXPECT_EQ(best[0].substr(0, 13), "bestmove a1a8") << mode;
    std::string first = run.output.substr(0, run.output.find("bestmove "));
    std::vector<std::string> infos = LinesStartingWith(first, "info depth ");
    ASSERT_FALSE(infos.empty());
    EXPECT_NE(infos.back().find("score mate 1 "), std::string::npos) << infos.back();
    // No mate from the start: the search ends at its depth all the same.
    std::string second = run.output.substr(run.output.find("bestmove ") + 1);
    EXPECT_LE(LinesStartingWith(second, "info depth ").size(), 4u) << second;
  }
}

// After a second of search the root move is named, at most once a second;
// a search cut short ends with a line for the move it plays.
TEST(Uci, CurrmoveAndTheLastLineOfACutSearch) {
  PipeSession s = StartUci();
  Send(s, "position startpos\ngo infinite\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(2600));
  Send(s, "stop\n");
  std::string best = WaitFor(s, "bestmove ", 2000);
  ASSERT_NE(best, "");
  std::vector<std::string> current = LinesStartingWith(s.seen, "info depth ");
  std::vector<std::string> named;
  for (const std::string& line : current)
    if (line.find(" currmove ") != std::string::npos) named.push_back(line);
  EXPECT_GE(named.size(), 1u) << s.seen;
  EXPECT_LE(named.size(), 3u) << s.seen;
  for (const std::string& line : named) EXPECT_GE(Field(line, "currmovenumber"), 1) << line;
  // The last line before "bestmove" carries the move played.
  std::vector<std::string> lines = Lines(s.seen);
  ASSERT_GE(lines.size(), 2u);
  const std::string& last = lines[lines.size() - 2];
  EXPECT_EQ(last.rfind("info depth ", 0), 0u) << last;
  EXPECT_NE(last.find(" pv " + best.substr(9, 4)), std::string::npos) << last << "\n" << best;
  EXPECT_GE(Field(last, "hashfull"), 0) << last;
  Send(s, "quit\n");
  EXPECT_EQ(Finish(s), 0);
}

// A game longer than the old undo history: knights shuffle out and back,
// with a pawn move every few turns so that no position repeats three
// times (the fifty-move rule would have ended it in a GUI long before; the
// engine must still take the position whole and answer for it).
TEST(Uci, VeryLongGameIsAcceptedWhole) {
  std::string moves;
  int count = 0;
  const char* shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  std::vector<std::string> pawns;
  for (char file : std::string("abcdgh"))
    for (int step = 0; step < 2; ++step) {
      pawns.push_back(std::string{file, char('2' + step), file, char('3' + step)});
      pawns.push_back(std::string{file, char('7' - step), file, char('6' - step)});
    }
  for (size_t p = 0; p < pawns.size(); p += 2) {
    for (int round = 0; round < 30; ++round)
      for (const char* m : shuffle) {
        moves += std::string(" ") + m;
        ++count;
      }
    moves += " " + pawns[p] + " " + pawns[p + 1];
    count += 2;
  }
  ASSERT_GT(count, 1400);
  RunResult run = RunUci("position startpos moves" + moves + "\ngo depth 3\nquit\n");
  EXPECT_EQ(run.output.find("the position is unchanged"), std::string::npos) << run.output.substr(0, 2000);
  std::vector<std::string> best = LinesStartingWith(run.output, "bestmove ");
  ASSERT_EQ(best.size(), 1u);
  ASSERT_NE(best[0], "bestmove 0000");
  // The move is legal in the game's position: the game takes it.
  std::string move = best[0].substr(9, best[0].find(' ', 9) == std::string::npos ? std::string::npos
                                                                                   : best[0].find(' ', 9) - 9);
  RunResult after = RunUci("position startpos moves" + moves + " " + move + "\ngo perft 1\nquit\n");
  EXPECT_EQ(after.output.find("the position is unchanged"), std::string::npos) << move;
  EXPECT_NE(after.output.find("\nNodes: "), std::string::npos) << after.output.substr(after.output.size() - 500);
}

namespace {

long long BudgetAt(int elo) {
  search_mode = SEARCH_TOURNAMENT;
  strength_limited = 1;
  strength_elo = elo;
  strength_suspended = 0;
  long long budget = StrengthNodeBudget();
  strength_limited = 0;
  return budget;
}

// The nodes of each search's last info line, one per "bestmove".
std::vector<long long> LastNodesOfEachSearch(const std::string& output) {
  std::vector<long long> found;
  long long last = -1;
  for (const std::string& line : Lines(output)) {
    if (line.rfind("info depth ", 0) == 0 && Field(line, "nodes") >= 0) last = Field(line, "nodes");
    if (line.rfind("bestmove ", 0) == 0) {
      found.push_back(last);
      last = -1;
    }
  }
  return found;
}

std::string Repeat(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

}  // namespace

TEST(Uci, LowestLevelVariesItsMovesWithinItsBudgetButPlaysTheObviousOnes) {
  const int searches = 12;
  const std::string go = "go wtime 60000 btime 60000 winc 1000 binc 1000\n";
  RunResult run = RunUci(
      "setoption name OwnBook value false\nsetoption name UCI_LimitStrength value true\n"
      "setoption name UCI_Elo value " + std::to_string(STRENGTH_MIN_ELO) + "\n"
      "position startpos moves e2e4\n" + Repeat(go, searches) +
      // mate in one, and a queen for the taking
      "position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1\n" + Repeat(go, 6) +
      "position fen 4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1\n" + Repeat(go, 6) + "quit\n");
  EXPECT_EQ(run.exit_code, 0);
  std::vector<std::string> best = LinesStartingWith(run.output, "bestmove ");
  ASSERT_EQ(best.size(), static_cast<size_t>(searches + 12)) << run.output;
  std::set<std::string> opening_moves;
  for (int i = 0; i < searches; ++i) {
    EXPECT_NE(best[i], "bestmove 0000");
    opening_moves.insert(best[i].substr(9, 4));
  }
  EXPECT_GE(opening_moves.size(), 2u) << run.output;
  for (int i = searches; i < searches + 6; ++i) EXPECT_EQ(best[i].substr(0, 13), "bestmove a1a8") << run.output;
  for (int i = searches + 6; i < searches + 12; ++i) EXPECT_EQ(best[i].substr(0, 13), "bestmove d2d5") << run.output;
  // The poll that enforces a budget comes every 1024 nodes of a kind.
  const long long budget = BudgetAt(STRENGTH_MIN_ELO);
  for (long long nodes : LastNodesOfEachSearch(run.output)) EXPECT_LE(nodes, budget + 2 * 1024) << run.output;
  // The extra candidates are not shown as lines the interface did not ask for.
  EXPECT_EQ(run.output.find(" multipv "), std::string::npos);
}

TEST(Uci, LevelsAreOffByDefaultAndNeverWeakenAnAnalysis) {
  // Past the lowest level's budget by more than the poll's slack: no level
  // cut the search.
  const long long past_budget = BudgetAt(STRENGTH_MIN_ELO) + 2 * 1024;
  RunResult run = RunUci("position startpos moves e2e4\ngo nodes 50000\nquit\n");
  std::vector<long long> nodes = LastNodesOfEachSearch(run.output);
  ASSERT_EQ(nodes.size(), 1u) << run.output;
  EXPECT_GT(nodes[0], past_budget) << run.output;
  EXPECT_NE(run.output.find("option name UCI_LimitStrength type check default false"), std::string::npos);
  PipeSession s = StartUci();
  Send(s, "setoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 1\n"
          "position startpos moves e2e4\ngo infinite\n");
  // The analysis goes on past the budget, however slow the build.
  long long seen = 0;
  for (std::string line; seen <= past_budget;) {
    line = WaitFor(s, "info depth ", 30000);
    if (line.empty()) break;
    seen = std::max(seen, Field(line, "nodes"));
  }
  EXPECT_GT(seen, past_budget) << s.seen;
  EXPECT_EQ(LinesStartingWith(s.seen, "bestmove").size(), 0u) << s.seen;
  Send(s, "stop\n");
  EXPECT_NE(WaitFor(s, "bestmove ", 5000), "");
  Send(s, "quit\n");
  EXPECT_EQ(Finish(s), 0);
}

namespace {

// The searches of one session, each led by its "setoption" lines and made
// from a cleared table: the masked info lines and the move of each.
std::vector<std::string> SearchesAfter(const std::vector<std::string>& options, std::string* output) {
  std::string script = "uci\n";
  for (const std::string& set : options) script += set + "ucinewgame\nposition startpos moves e2e4\ngo depth 6\n";
  RunResult run = RunUciScript(script + "quit\n");
  EXPECT_EQ(run.exit_code, 0);
  *output = run.output;
  std::vector<std::string> searches(1);
  for (const std::string& line : Lines(MaskUci(run.output))) {
    if (line.rfind("info depth ", 0) == 0) searches.back() += line + "\n";
    if (line.rfind("bestmove ", 0) == 0) {
      searches.back() += line;
      searches.emplace_back();
    }
  }
  searches.pop_back();
  return searches;
}

}  // namespace

// The bare program, as a GUI starts it with no INI file, searches with the
// net: its searches are those TournamentEval nnue asks for, not the tapered
// evaluation's, and the handshake names the net. A level plays the tapered
// evaluation it was calibrated with, the net chosen or not, and the net
// plays again once the limit is off or the rating is the top one. (A level
// past STRENGTH_ERROR_FREE_ELO weighs no candidates, and its budget is far
// above these searches: only the evaluation could tell its searches apart.)
TEST(Uci, TheNetPlaysByDefaultAndALevelPlaysTheTaperedEvaluation) {
  const int level_elo = 2000;
  ASSERT_GT(level_elo, STRENGTH_ERROR_FREE_ELO);
  const std::string level = "setoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value " +
                            std::to_string(level_elo) + "\n";
  enum { DEFAULT, TAPERED, NET, LEVEL, LEVEL_OFF, LEVEL_BEFORE_NET, TOP_RATING, STEPS };
  const std::vector<std::string> steps = {"",
                                          "setoption name TournamentEval value tapered\n",
                                          "setoption name TournamentEval value nnue\n",
                                          level,
                                          "setoption name UCI_LimitStrength value false\n",
                                          level + "setoption name TournamentEval value tapered\n"
                                                  "setoption name TournamentEval value nnue\n",
                                          "setoption name UCI_Elo value " + std::to_string(STRENGTH_MAX_ELO) + "\n"};
  ASSERT_EQ(steps.size(), static_cast<size_t>(STEPS));
  std::string output;
  const std::vector<std::string> searches = SearchesAfter(steps, &output);
  ASSERT_EQ(searches.size(), static_cast<size_t>(STEPS)) << output;
  EXPECT_NE(output.find("\ninfo string evaluation nnue, built-in net varnholt-"), std::string::npos) << output;
  EXPECT_NE(output.find("option name TournamentEval type combo default nnue var classic var tapered var nnue\n"),
            std::string::npos)
      << output;
  EXPECT_EQ(LinesStartingWith(searches[DEFAULT], "info depth ").size(), 6u) << output;
  EXPECT_NE(searches[DEFAULT], searches[TAPERED]);
  EXPECT_EQ(searches[DEFAULT], searches[NET]);
  EXPECT_EQ(searches[LEVEL], searches[TAPERED]);
  EXPECT_EQ(searches[LEVEL_OFF], searches[NET]);
  EXPECT_EQ(searches[LEVEL_BEFORE_NET], searches[TAPERED]);
  EXPECT_EQ(searches[TOP_RATING], searches[NET]);
  for (long long nodes : LastNodesOfEachSearch(output)) EXPECT_LT(nodes, BudgetAt(level_elo) / 4) << output;
}

// The net: EvalFile loads a net file and refuses one that is missing, cut
// short or not a net, naming the file and the reason and keeping the net
// in use; the built-in net's name, which the listing shows as the default,
// selects it again; the handshake names the evaluation the INI file chose.
TEST(Uci, EvalFileLoadsANetAndRefusesBadOnes) {
  const std::string net = ReadFile(std::string(VARNHOLT_SOURCE_DIR) + "/eval/nets/default.vnn");
  ASSERT_GT(net.size(), 1000u);
  Fixture files = {{"good.vnn", net},
                   {"cut.vnn", net.substr(0, net.size() / 2)},
                   {"junk.vnn", "not a net at all, though long enough for a header"},
                   {"varnholt_5_00.ini", "#SEARCH_MODE tournament\n#TOURNAMENT_EVAL nnue\n"}};
  RunResult run = RunUci(
      "setoption name EvalFile value missing.vnn\nsetoption name EvalFile value cut.vnn\n"
      "setoption name EvalFile value junk.vnn\nsetoption name EvalFile value good.vnn\nuci\n"
      "setoption name EvalFile value <built-in>\nuci\nposition startpos moves e2e4\ngo depth 4\nquit\n",
      files);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find("info string evaluation nnue, built-in net varnholt-"), std::string::npos) << run.output;
  const std::vector<std::string> notes = LinesStartingWith(AfterHandshake(run.output), "info string ");
  ASSERT_EQ(notes.size(), 5u) << run.output;
  struct Refusal {
    const char* file;
    const char* reason;
  };
  const Refusal refusals[] = {{"missing.vnn", "cannot open"}, {"cut.vnn", "offset"}, {"junk.vnn", "offset"}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(notes[i].rfind(std::string("info string ") + refusals[i].file + ":", 0), 0u) << notes[i];
    EXPECT_NE(notes[i].find(refusals[i].reason), std::string::npos) << notes[i];
    EXPECT_NE(notes[i].find("the net in use is kept (built-in net"), std::string::npos) << notes[i];
  }
  EXPECT_EQ(notes[3].rfind("info string evaluation net: net file good.vnn varnholt-", 0), 0u) << notes[3];
  EXPECT_EQ(notes[4].rfind("info string evaluation net: built-in net varnholt-", 0), 0u) << notes[4];
  const std::vector<std::string> listed = LinesStartingWith(run.output, "option name EvalFile ");
  ASSERT_EQ(listed.size(), 3u) << run.output;
  EXPECT_EQ(listed[0], "option name EvalFile type string default <built-in>");
  EXPECT_EQ(listed[1], "option name EvalFile type string default good.vnn");
  EXPECT_EQ(listed[2], "option name EvalFile type string default <built-in>");
  const std::vector<std::string> best = LinesStartingWith(run.output, "bestmove ");
  ASSERT_EQ(best.size(), 1u) << run.output;
  EXPECT_NE(best[0], "bestmove 0000");
}
