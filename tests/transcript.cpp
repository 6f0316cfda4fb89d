#include "transcript.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string TestDataPath(const std::string& name) { return std::string(VARNHOLT_TEST_DATA) + "/" + name; }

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
    if (line.rfind("Name:", 0) == 0) program = line == "Name:\tvarnholt";
    if (program && line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// Runs `program` in `dir`; standard input and output go through files in
// `io_dir`.
static RunResult RunIn(const char* program, const fs::path& dir, const fs::path& io_dir, const std::string& input,
                       int seconds, long address_space_bytes) {
  fs::path in_path = io_dir / ".stdin";
  fs::path out_path = io_dir / ".stdout";
  {
    std::ofstream in(in_path, std::ios::binary);
    in << input;
  }
  RunResult result;
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (address_space_bytes > 0) {
      rlimit limit = {static_cast<rlim_t>(address_space_bytes), static_cast<rlim_t>(address_space_bytes)};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
    }
    FILE* in = freopen(in_path.c_str(), "rb", stdin);
    FILE* out = freopen(out_path.c_str(), "wb", stdout);
    if (in == nullptr || out == nullptr) _exit(127);
    execl(program, "varnholt", static_cast<char*>(nullptr));
    _exit(127);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  for (;;) {
    long peak = PeakResidentKb(pid);
    if (peak > result.peak_rss_kb) result.peak_rss_kb = peak;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (status != -1 && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  result.output = ReadFile(out_path);
  return result;
}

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

RunResult RunProgramAt(const std::string& program, const std::string& folder, const std::string& input,
                       int seconds) {
  fs::path io_dir = FreshFolder();
  RunResult result = RunIn(program.c_str(), folder, io_dir, input, seconds, 0);
  fs::remove_all(io_dir);
  return result;
}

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
    close(to_program[1]);
    if (freopen(out_path.c_str(), "wb", stdout) == nullptr) _exit(127);
    execl(VARNHOLT_BINARY, "varnholt", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(to_program[0]);
  signal(SIGPIPE, SIG_IGN);  // a program that ended early must not end the test
  *input = to_program[1];
  return pid;
}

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
    output = ReadFile(out_path.string());
    if (anywhere ? output.find(awaited) != std::string::npos : EndsWith(output, awaited)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  close(input_fd);
  int status = 0;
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

static size_t Count(const std::string& text, const std::string& word) {
  size_t count = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
  return count;
}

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
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::istringstream lines(input);
  size_t answers = 0;
  for (std::string line; std::getline(lines, line);) {
    line += "\n";
    if (write(input_fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
    if (!SearchEndsByItself(line)) continue;
    ++answers;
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

std::string MaskUci(const std::string& text) {
  static const std::regex timing(R"( nps \d+ time \d+)");
  return std::regex_replace(text, timing, " nps <nps> time <ms>");
}

std::string MaskVolatile(const std::string& text) {
  struct Rule {
    std::regex pattern;
    const char* replacement;
  };
  static const std::vector<Rule> rules = {
      {std::regex(R"(Book [ 0-9.e+-]{4,})"), "Book <time>"},
      // console iteration line: depth, time column, counts, score
      {std::regex(R"(^([ 0-9]{2})  [ 0-9.e+-]{5}(\s+-?\d+\s+-?\d+\s+-?\d+\s+-?\d+  ))",
                  std::regex::multiline),
       "$1  <tim>$2"},
      {std::regex(R"(Execution time: \S+ seconds, -?\d+ nodes per second)"),
       "Execution time: <time> seconds, <speed> nodes per second"},
      {std::regex(R"(Time: [0-9.]+ s, [0-9.]+ nodes/s)"), "Time: <time> s, <speed> nodes/s"},
      {std::regex(R"(Successfully parsed (\d+) games in \S+ seconds\.)"),
       "Successfully parsed $1 games in <time> seconds."},
      {std::regex(R"(Choosing move \d+ from)"), "Choosing move <k> from"},
      // the installed data folder, beside wherever the program was built
      {std::regex(R"( or in \S+/share/varnholt:)"), " or in <data folder>:"},
      // xboard thinking line: depth score centiseconds nodes
      {std::regex(R"(^(\d+ -?\d+) \d+ (\d+))", std::regex::multiline), "$1 <cs> $2"},
  };
  std::string out = text;
  for (const auto& rule : rules) out = std::regex_replace(out, rule.pattern, rule.replacement);
  return out;
}

void Session(const char* name, const std::string& input, const Fixture& files,
             int exit_code) {
  RunResult run = RunProgram(input, files, 60);
  EXPECT_EQ(run.exit_code, exit_code) << name;
  EXPECT_EQ(run.output.find("Assertion"), std::string::npos) << name;
  ExpectGolden(name, run.output);
}

void ExpectGolden(const std::string& name, const std::string& output) {
  std::string path = std::string(VARNHOLT_SOURCE_DIR) + "/tests/golden/" + name + ".out";
  std::string masked = MaskVolatile(output);
  const char* update = std::getenv("UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream out(path, std::ios::binary);
    out << masked;
    return;
  }
  ASSERT_TRUE(fs::exists(path)) << "missing golden transcript " << path;
  EXPECT_EQ(ReadFile(path), masked) << "transcript " << name << " differs";
}
