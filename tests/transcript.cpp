/*
 * Runs the built varnholt binary as a child process, feeds it scripted input and turns what it
 * prints into text that can be held against stored transcripts. The child is driven in one of
 * three ways: files for input and output, a pipe for input with an output file that is polled, or
 * pipes in both directions. Output meant for a golden file passes through a chain of matchers that
 * put fixed marks in place of timings, random picks and paths, and ExpectGolden then compares or
 * rewrites the file. A PipeSession goes through Start, then Send and WaitFor as needed, and ends
 * with Finish, which reaps the child and removes its folder.
 */
#include "transcript.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "text_scan.h"

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so the polling loops may call this before
// the child has created its output file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string TestDataPath(const std::string& name) { return std::string(VARNHOLT_TEST_DATA) + "/" + name; }

// The process id keeps test processes that run side by side apart, and the counter keeps the calls
// within one process apart. Removing the folder first clears what an earlier process with the same
// id may have left.
static fs::path FreshFolder() {
  static int counter = 0;
  fs::path dir = fs::temp_directory_path() /
                 ("varnholt-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The peak resident set of the running program, from /proc; 0 once it is
// gone, and 0 before the forked child has become the program (until then it
// is a copy of the test process, whose size says nothing).
static long PeakResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  bool program = false;
  while (std::getline(status, line)) {
    // "Name:" comes before "VmHWM:" in the status file, so the flag is settled by the time the
    // peak is reached. The kernel takes this name from the executed file, not from the first
    // argument, so a binary under another file name yields 0.
    if (line.rfind("Name:", 0) == 0) program = line == "Name:\tvarnholt";
    // Skips the six characters of "VmHWM:"; atol passes over the blanks and stops at the unit, so
    // "VmHWM:    5120 kB" gives 5120.
    if (program && line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// Runs `program` in `dir`; standard input and output go through files in
// `io_dir`.
static RunResult RunIn(const char* program, const fs::path& dir, const fs::path& io_dir, const std::string& input,
                       int seconds, long address_space_bytes) {
  // Run passes one folder for both purposes, while RunProgramAt passes a separate io_dir so that
  // these two files stay out of the caller's folder.
  fs::path in_path = io_dir / ".stdin";
  fs::path out_path = io_dir / ".stdout";
  {
    // The inner scope closes the stream and so writes out the whole script before the fork;
    // without it the child could find its input cut short.
    std::ofstream in(in_path, std::ios::binary);
    in << input;
  }
  RunResult result;
  pid_t pid = fork();
  if (pid == 0) {
    // _exit skips the exit handlers and the unflushed buffers that the child copied from the test
    // process. The parent sees 127 as an ordinary exit code.
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (address_space_bytes > 0) {
      // Both the soft and the hard limit are set, so the program cannot simply raise its own
      // again. The limit outlasts the exec and leaves the test process untouched.
      rlimit limit = {static_cast<rlim_t>(address_space_bytes), static_cast<rlim_t>(address_space_bytes)};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
    }
    // Only descriptors survive the exec, not FILE objects; reopening stdin and stdout puts the
    // files where the new program looks for them.
    FILE* in = freopen(in_path.c_str(), "rb", stdin);
    FILE* out = freopen(out_path.c_str(), "wb", stdout);
    if (in == nullptr || out == nullptr) _exit(127);
    // execl returns only when it fails, so the line after it is the failure path.
    execl(program, "varnholt", static_cast<char*>(nullptr));
    _exit(127);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  for (;;) {
    // The sample comes before waitpid because the /proc entry vanishes once the child is reaped.
    // VmHWM is itself a high-water mark, so only growth after the last sample can be missed, and
    // keeping the maximum stops a later reading of 0 from wiping out an earlier one.
    long peak = PeakResidentKb(pid);
    if (peak > result.peak_rss_kb) result.peak_rss_kb = peak;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      // Marks a run that was killed at the deadline, so that the real wait status is not decoded
      // below.
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A child that died from a signal also keeps the default exit_code of -1, so this field alone
  // does not tell a crash from a timeout. The output written up to that point is returned in both
  // cases.
  if (status != -1 && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  result.output = ReadFile(out_path);
  return result;
}

// Fixture files are in place before the program starts. The folder goes away only after RunIn has
// read the output, which lies in the same folder.
static RunResult Run(const std::string& input, const Fixture& files, int seconds,
                     long address_space_bytes) {
  fs::path dir = FreshFolder();
  for (const auto& [name, contents] : files) {
    std::ofstream out(dir / name, std::ios::binary);
    out << contents;
  }
  RunResult result = RunIn(VARNHOLT_BINARY, dir, dir, input, seconds, address_space_bytes);
  fs::remove_all(dir);
  return result;
}

// Only the private io_dir is removed; `folder` belongs to the caller and keeps whatever the
// program wrote there. The final 0 means no address space limit.
RunResult RunProgramAt(const std::string& program, const std::string& folder, const std::string& input,
                       int seconds) {
  fs::path io_dir = FreshFolder();
  RunResult result = RunIn(program.c_str(), folder, io_dir, input, seconds, 0);
  fs::remove_all(io_dir);
  return result;
}

// The size test must come first: with a `tail` longer than `text` the subtraction would wrap
// around and compare would throw.
static bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Starts the program in `dir` with its standard output in `out_path` and its
// standard input on a pipe; returns its pid (-1 when it cannot start) and
// the pipe's writing end in *input.
static pid_t StartWithInputPipe(const fs::path& dir, const fs::path& out_path, int* input) {
  int to_program[2];
  if (pipe(to_program) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    dup2(to_program[0], STDIN_FILENO);
    close(to_program[0]);
    // The child has to drop its copy of the writing end. Otherwise it would hold its own input
    // open and never see end of file when the parent closes the pipe.
    close(to_program[1]);
    if (freopen(out_path.c_str(), "wb", stdout) == nullptr) _exit(127);
    execl(VARNHOLT_BINARY, "varnholt", static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the reading end still open here, a write after the program's death would fill the pipe
  // instead of failing.
  close(to_program[0]);
  signal(SIGPIPE, SIG_IGN);  // a program that ended early must not end the test
  *input = to_program[1];
  return pid;
}

// Common body of OutputWhileInputIsOpen and OutputOnceItContains; `anywhere` chooses between a
// match at the end of the output and a match at any place in it.
static std::string OutputWithOpenInputUntil(const std::string& input, const std::string& awaited, bool anywhere,
                                            int seconds) {
  fs::path dir = FreshFolder();
  fs::path out_path = dir / ".stdout";
  int input_fd = -1;
  pid_t pid = StartWithInputPipe(dir, out_path, &input_fd);
  if (pid < 0) return "";
  if (write(input_fd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    // The program is gone or the pipe is full; what it wrote is the answer.
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::string output;
  while (std::chrono::steady_clock::now() < deadline) {
    // The whole file is read anew in each round, so an awaited text that arrives in two pieces is
    // still found.
    output = ReadFile(out_path.string());
    if (anywhere ? output.find(awaited) != std::string::npos : EndsWith(output, awaited)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Closing the input tells the program to end. The output was read before this, so anything
  // printed in answer to end of input is not in the result.
  close(input_fd);
  int status = 0;
  // A grace period of its own, on top of `seconds`: a program that ignores the closed input is
  // killed after ten more seconds.
  auto end_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > end_deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  fs::remove_all(dir);
  return output;
}

std::string OutputWhileInputIsOpen(const std::string& input, const std::string& awaited, int seconds) {
  return OutputWithOpenInputUntil(input, awaited, false, seconds);
}

std::string OutputOnceItContains(const std::string& input, const std::string& awaited, int seconds) {
  return OutputWithOpenInputUntil(input, awaited, true, seconds);
}

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
static size_t Count(const std::string& text, const std::string& word) {
  size_t count = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
  return count;
}

// Decides whether RunUciScript must wait for an answer before it sends the next line: "go depth 5"
// is waited for, "go perft 3" is not.
static bool SearchEndsByItself(const std::string& line) {
  if (line.rfind("go", 0) != 0 || (line.size() > 2 && line[2] != ' ')) return false;
  for (const char* word : {" infinite", " ponder", " perft"})
    if (line.find(word) != std::string::npos) return false;
  return true;
}

RunResult RunUciScript(const std::string& input, const Fixture& files, int seconds) {
  fs::path dir = FreshFolder();
  for (const auto& [name, contents] : files) {
    std::ofstream out(dir / name, std::ios::binary);
    out << contents;
  }
  fs::path out_path = dir / ".stdout";
  int input_fd = -1;
  RunResult result;
  pid_t pid = StartWithInputPipe(dir, out_path, &input_fd);
  if (pid < 0) return result;
  // One deadline covers the whole script and the program's exit. Once it has passed, the remaining
  // lines are still sent, but without waiting for answers.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::istringstream lines(input);
  size_t answers = 0;
  for (std::string line; std::getline(lines, line);) {
    // getline drops the line end, and the program needs it to see a complete command; a last line
    // without one gains it here.
    line += "\n";
    // A short or failed write means that the program no longer takes input; sending stops, and the
    // exit code and output are still collected below.
    if (write(input_fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
    if (!SearchEndsByItself(line)) continue;
    ++answers;
    // Compares the total number of answers so far with the number of searches waited for, so the
    // second such "go" waits until two are in the file. The leading newline in the pattern keeps
    // "bestmove" in the middle of a line from counting.
    while (Count(ReadFile(out_path.string()), "\nbestmove ") < answers &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  close(input_fd);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (status != -1 && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  result.output = ReadFile(out_path.string());
  fs::remove_all(dir);
  return result;
}

RunResult RunProgram(const std::string& input, const Fixture& files, int seconds) {
  return Run(input, files, seconds, 0);
}

RunResult RunProgramWithMemoryLimit(const std::string& input, const Fixture& files,
                                    long address_space_bytes, int seconds) {
  return Run(input, files, seconds, address_space_bytes);
}

// Replaces, left to right and without overlap, every match that `match`
// finds: match(text, at, &replacement) gives the length of the match at
// `at`, 0 for none.
template <typename Match>
static std::string ReplaceMatches(const std::string& text, Match match) {
  std::string out;
  std::string replacement;
  size_t at = 0;
  while (at < text.size()) {
    // `match` looks at the original text, never at what has been put into `out`, so a replacement
    // is not scanned again and a look at the preceding character sees the unmasked one. Each round
    // moves ahead by at least one character, which ends the loop.
    const size_t length = match(text, at, &replacement);
    if (length == 0) {
      out += text[at++];
      continue;
    }
    out += replacement;
    at += length;
  }
  return out;
}

// A carriage return counts as a line break as well. The test for 0 comes first so that the
// character before the text is never read.
static bool AtLineStart(const std::string& text, size_t at) {
  return at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r';
}

// Where the run of characters of `set` from `at` ends.
static size_t RunEnd(const std::string& text, size_t at, const char* set) {
  while (at < text.size() && text[at] != 0 && std::strchr(set, text[at]) != nullptr) ++at;
  // The loop tests for a null character itself because strchr also finds the terminator of `set`,
  // which would make a zero byte a member of every set.
  return at;
}

// The characters of a time printed with %g or in a column of its own.
static const char TIME_CHARACTERS[] = " 0123456789.e+-";

// " nps <digits> time <digits>"
static size_t UciTiming(const std::string& text, size_t at, std::string* replacement) {
  if (!At(text, at, " nps ")) return 0;
  const size_t nps = at + 5;
  const size_t nps_end = DigitsEnd(text, nps);
  if (nps_end == nps || !At(text, nps_end, " time ")) return 0;
  const size_t time = nps_end + 6;
  const size_t time_end = DigitsEnd(text, time);
  if (time_end == time) return 0;
  *replacement = " nps <nps> time <ms>";
  // Matchers return the length of the text they consumed, not of the replacement: " nps 1200 time
  // 35" gives 5 + 4 + 6 + 2 = 17.
  return time_end - at;
}

// ExpectGolden does not apply this mask, so a UCI transcript has to pass through it before it is
// compared.
std::string MaskUci(const std::string& text) { return ReplaceMatches(text, UciTiming); }

// "Book " and at least four characters of a time.
static size_t BookTime(const std::string& text, size_t at, std::string* replacement) {
  if (!At(text, at, "Book ")) return 0;
  const size_t end = RunEnd(text, at + 5, TIME_CHARACTERS);
  // The run takes in blanks, so "Book 0.01 x" becomes "Book <time>x". The minimum of four leaves
  // short counts alone: in "Book 3 moves" the run is just "3 ".
  if (end - (at + 5) < 4) return 0;
  *replacement = "Book <time>";
  return end - at;
}

// The console's iteration line: at a line's start the depth (two characters
// of digits and blanks), two blanks, the time column (five characters), then
// the counts and the score, each after blanks, and two blanks.
static size_t ConsoleIterationTime(const std::string& text, size_t at, std::string* replacement) {
  // Nine characters are the fixed columns: two of depth, two blanks, five of time.
  if (!AtLineStart(text, at) || text.size() - at < 9) return 0;
  if (RunEnd(text, at, " 0123456789") < at + 2 || !At(text, at + 2, "  ")) return 0;
  // The run may go on into the following columns, which use the same characters, so the test asks
  // for at least five instead of exactly five.
  if (RunEnd(text, at + 4, TIME_CHARACTERS) < at + 9) return 0;
  size_t p = at + 9;
  // Requiring all four figures keeps other lines that begin with numbers from being masked. " 5
  // 0.12 1234 99 7 35  e2e4" becomes " 5  <tim> 1234 99 7 35  e2e4": the mark is five characters
  // wide like the column, and the figures stay open to comparison.
  for (int column = 0; column < 4; ++column) {
    const size_t blanks = p;
    while (p < text.size() && IsSpace(text[p])) ++p;
    if (p == blanks) return 0;
    const size_t number = SignedNumberEnd(text, p);
    if (number == p) return 0;
    p = number;
  }
  if (!At(text, p, "  ")) return 0;
  p += 2;
  *replacement = text.substr(at, 2) + "  <tim>" + text.substr(at + 9, p - (at + 9));
  return p - at;
}

// "Execution time: <word> seconds, <number> nodes per second"
static size_t ExecutionTime(const std::string& text, size_t at, std::string* replacement) {
  const std::string start = "Execution time: ";
  if (!At(text, at, start)) return 0;
  const size_t word = at + start.size();
  // The time is taken as a word, not as a number, so a value such as "inf" is masked too.
  size_t p = WordEnd(text, word);
  if (p == word || !At(text, p, " seconds, ")) return 0;
  p += 10;
  const size_t number = SignedNumberEnd(text, p);
  if (number == p || !At(text, number, " nodes per second")) return 0;
  *replacement = "Execution time: <time> seconds, <speed> nodes per second";
  return number + 17 - at;
}

// "Time: <digits and points> s, <digits and points> nodes/s"
static size_t PerftTime(const std::string& text, size_t at, std::string* replacement) {
  if (!At(text, at, "Time: ")) return 0;
  const size_t time = at + 6;
  // Unlike TIME_CHARACTERS this set has no blanks, signs or exponent, so a figure padded with
  // blanks is left as it is.
  size_t p = RunEnd(text, time, "0123456789.");
  if (p == time || !At(text, p, " s, ")) return 0;
  const size_t speed = p + 4;
  p = RunEnd(text, speed, "0123456789.");
  if (p == speed || !At(text, p, " nodes/s")) return 0;
  *replacement = "Time: <time> s, <speed> nodes/s";
  return p + 8 - at;
}

// "Successfully parsed <digits> games in <word> seconds."
static size_t ParseTime(const std::string& text, size_t at, std::string* replacement) {
  // The number of games is copied into the replacement because it depends on the input alone; a
  // wrong count must still show up as a difference.
  const std::string start = "Successfully parsed ";
  if (!At(text, at, start)) return 0;
  const size_t games = at + start.size();
  const size_t games_end = DigitsEnd(text, games);
  if (games_end == games || !At(text, games_end, " games in ")) return 0;
  const size_t word = games_end + 10;
  const size_t word_end = WordEnd(text, word);
  if (word_end == word || !At(text, word_end, " seconds.")) return 0;
  *replacement = start + text.substr(games, games_end - games) + " games in <time> seconds.";
  return word_end + 9 - at;
}

// "Choosing move <digits> from"
static size_t BookPick(const std::string& text, size_t at, std::string* replacement) {
  // Only the picked number is masked. What follows "from" stays in the text and is compared.
  if (!At(text, at, "Choosing move ")) return 0;
  const size_t pick = at + 14;
  const size_t end = DigitsEnd(text, pick);
  if (end == pick || !At(text, end, " from")) return 0;
  *replacement = "Choosing move <k> from";
  return end + 5 - at;
}

// " or in <path>/share/varnholt:", the installed data folder beside
// wherever the program was built; the path is one word, and its last
// "/share/varnholt:" ends the match.
static size_t DataFolder(const std::string& text, size_t at, std::string* replacement) {
  const std::string folder = "/share/varnholt:";
  if (!At(text, at, " or in ")) return 0;
  const size_t path = at + 7;
  const std::string word = text.substr(path, WordEnd(text, path) - path);
  // Searching from the right copes with a build path that contains the folder name more than once.
  // For " or in /opt/share/varnholt:" `last` is 4 and the match is 7 + 4 + 16 = 27 characters
  // long.
  const size_t last = word.rfind(folder);
  if (last == std::string::npos || last == 0) return 0;
  *replacement = " or in <data folder>:";
  return 7 + last + folder.size();
}

// xboard's thinking line: at a line's start depth, score, centiseconds and
// nodes.
static size_t XboardThinkingTime(const std::string& text, size_t at, std::string* replacement) {
  // "9 35 120 45678 e2e4" becomes "9 35 <cs> 45678 e2e4": depth, score and nodes are kept, and
  // only the third field is masked.
  if (!AtLineStart(text, at)) return 0;
  size_t p = DigitsEnd(text, at);
  if (p == at || !At(text, p, " ")) return 0;
  const size_t score = SignedNumberEnd(text, p + 1);
  if (score == p + 1 || !At(text, score, " ")) return 0;
  const size_t time = DigitsEnd(text, score + 1);
  if (time == score + 1 || !At(text, time, " ")) return 0;
  const size_t nodes = DigitsEnd(text, time + 1);
  if (nodes == time + 1) return 0;
  *replacement = text.substr(at, score - at) + " <cs> " + text.substr(time + 1, nodes - (time + 1));
  return nodes - at;
}

std::string MaskVolatile(const std::string& text) {
  // Each pass runs over the whole result of the one before. A new kind of output that varies
  // between runs needs a pass here, or its golden comparison fails at random.
  std::string out = ReplaceMatches(text, BookTime);
  out = ReplaceMatches(out, ConsoleIterationTime);
  out = ReplaceMatches(out, ExecutionTime);
  out = ReplaceMatches(out, PerftTime);
  out = ReplaceMatches(out, ParseTime);
  out = ReplaceMatches(out, BookPick);
  out = ReplaceMatches(out, DataFolder);
  return ReplaceMatches(out, XboardThinkingTime);
}

void Session(const char* name, const std::string& input, const Fixture& files,
             int exit_code) {
  // EXPECT lets all the checks report even when the first fails. They also run under
  // UPDATE_GOLDEN=1, so a bad exit code is still noticed while the file is rewritten.
  RunResult run = RunProgram(input, files, 60);
  EXPECT_EQ(run.exit_code, exit_code) << name;
  EXPECT_EQ(run.output.find("Assertion"), std::string::npos) << name;
  ExpectGolden(name, run.output);
}

void ExpectGolden(const std::string& name, const std::string& output) {
  std::string path = std::string(VARNHOLT_SOURCE_DIR) + "/tests/golden/" + name + ".out";
  std::string masked = MaskVolatile(output);
  const char* update = std::getenv("UPDATE_GOLDEN");
  // Only the exact value "1" rewrites the file; any other value compares as usual.
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream out(path, std::ios::binary);
    out << masked;
    return;
  }
  // ASSERT leaves this function at once, so a missing file is reported as such and not as a
  // difference from empty text.
  ASSERT_TRUE(fs::exists(path)) << "missing golden transcript " << path;
  // Only the new output is masked, the stored file is taken as it is, so a golden edited by hand
  // must contain the marks.
  EXPECT_EQ(ReadFile(path), masked) << "transcript " << name << " differs";
}

using PipeClock = std::chrono::steady_clock;

// The folder is named after the process id alone, so sessions within one test process must follow
// one another: Finish the first before starting the next.
PipeSession Start() {
  PipeSession s;
  s.folder = fs::temp_directory_path() / ("varnholt-uci-" + std::to_string(getpid()));
  fs::create_directories(s.folder);
  int in[2];
  int out[2];
  if (pipe(in) != 0 || pipe(out) != 0) std::abort();
  s.pid = fork();
  if (s.pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    // After the dup2 calls the originals are surplus, and an open in[1] would keep the program
    // from ever seeing the end of its input.
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    if (chdir(s.folder.c_str()) != 0) _exit(127);
    execl(VARNHOLT_BINARY, "varnholt", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  // Without this close the parent would itself hold the writing end, and read in WaitFor would
  // never report that the program has gone.
  close(out[1]);
  s.to_program = in[1];
  s.from_program = out[0];
  return s;
}

// No line end is added, so `text` must bring its own. ASSERT_EQ needs a function returning void,
// which rules out returning a result from here.
void Send(PipeSession& s, const std::string& text) {
  ssize_t written = write(s.to_program, text.data(), text.size());
  ASSERT_EQ(written, static_cast<ssize_t>(text.size()));
}

std::string WaitFor(PipeSession& s, const std::string& prefix, int timeout_ms) {
  auto deadline = PipeClock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    size_t end;
    // Lines already received are used up before poll is called, so a reply that came early is
    // found without waiting. Lines after the match stay in `unread` for the next call; the match
    // itself goes into `seen` like those before it.
    while ((end = s.unread.find('\n')) != std::string::npos) {
      std::string line = s.unread.substr(0, end);
      s.unread.erase(0, end + 1);
      s.seen += line + "\n";
      if (line.rfind(prefix, 0) == 0) return line;
    }
    // The time left is worked out anew in each round, so a program that keeps printing other lines
    // cannot stretch the deadline.
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - PipeClock::now()).count());
    if (left <= 0) return "";
    pollfd ready = {s.from_program, POLLIN, 0};
    if (poll(&ready, 1, left) <= 0) continue;
    char chunk[4096];
    ssize_t n = read(s.from_program, chunk, sizeof chunk);
    // End of output or a read error also gives "", just like a timeout; an unfinished last line
    // remains in `unread`.
    if (n <= 0) return "";
    // A chunk may end in the middle of a line: "readyok\nbest" yields "readyok" and leaves "best"
    // until the rest arrives.
    s.unread.append(chunk, static_cast<size_t>(n));
  }
}

int Finish(PipeSession& s, int timeout_ms) {
  if (s.to_program >= 0) close(s.to_program);
  // Marks the descriptor as closed, so that it is not closed a second time.
  s.to_program = -1;
  auto deadline = PipeClock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  while (waitpid(s.pid, &status, WNOHANG) == 0) {
    if (PipeClock::now() > deadline) {
      kill(s.pid, SIGKILL);
      waitpid(s.pid, &status, 0);
      close(s.from_program);
      fs::remove_all(s.folder);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  close(s.from_program);
  fs::remove_all(s.folder);
  // A program ended by a signal gives -1 too, the same as one killed at the deadline.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
