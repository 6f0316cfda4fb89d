/*
 * Runs a child process with its standard input and output on two pipes, and keeps its pid,
 * descriptors and read buffer in an EngineProcess. StartProcess must come first, since it sets
 * every field the other calls rely on. SendLine and ReadLine then carry the conversation, both
 * bounded in time by poll. Ending goes through EndProcess, ReapProcess or KillProcess, which wait
 * for the child and set the pid and both descriptors to -1, so that ending twice does nothing
 * more. ProgramProblem starts nothing and only explains why a command would not run.
 */
#include "selfplay/engineproc.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/text.h"

static constexpr int REAP_POLL_MS = 5;
// Shared by every failure in the child before the program runs, so a bad folder and a bad program
// both show as "exit 127" once reaped.
static constexpr int EXEC_FAILED = 127;
// Where execvp looks for a bare name when PATH is not set.
static const char DEFAULT_SEARCH_PATH[] = "/bin:/usr/bin";

// The steady clock has no fixed zero, so these values serve only for deadlines and differences
// within this run.
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SleepMs(int64_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Runs of blanks count as one separator and there is no quoting, so a path containing a blank is
// split in two.
static std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (IsBlank(static_cast<unsigned char>(c))) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// A relative program path names a file from the folder the runner started
// in, not from the engine's own folder.
static std::string ProgramPath(const std::string& program) {
  // The child changes folder before execvp, which would shift the meaning of a relative path.
  // Started from /run, "bin/eng" becomes "/run/bin/eng", while a bare "eng" is left for the PATH
  // search.
  if (program.empty() || program[0] == '/' || program.find('/') == std::string::npos) return program;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return program;
  return std::string(cwd) + "/" + program;
}

static bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

static bool IsExecutableFile(const std::string& path) {
  struct stat st;
  // The regular file test matters because folders usually carry the execute permission too.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A bare name, as execvp finds it: the first executable file of that name
// in the folders of PATH (an empty entry is the current folder).
static std::string SearchPathProblem(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : DEFAULT_SEARCH_PATH;
  std::string unrunnable;
  size_t start = 0;
  // Empty entries survive the split: "/a::/b" gives "/a", "." and "/b". The last entry has no
  // colon after it and ends the loop.
  for (;;) {
    size_t colon = folders.find(':', start);
    std::string folder = folders.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    if (IsExecutableFile(candidate)) return "";
    // Only the first unrunnable match is remembered, and the search goes on because a later folder
    // may still hold a runnable one.
    if (unrunnable.empty() && Exists(candidate)) unrunnable = candidate;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (!unrunnable.empty()) return name + " on PATH is " + unrunnable + ", not an executable file";
  return "no program " + name + " on PATH (searched " + folders + ")";
}

std::string ProgramProblem(const std::string& command) {
  std::vector<std::string> words = SplitWords(command);
  if (words.empty()) return "no program given";
  const std::string& given = words[0];
  if (given.find('/') == std::string::npos) return SearchPathProblem(given);
  std::string path = ProgramPath(given);
  std::string where = path == given ? "" : " (looked for " + path + ", from the folder the runner started in)";
  if (!Exists(path)) return "no program " + given + where;
  if (!IsExecutableFile(path)) return given + " is not an executable file" + where;
  return "";
}

// In the child between fork and exec: only calls that are safe there.
[[noreturn]] static void RunChild(char* const* argv, const char* dir, int in_fd, int out_fd) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The copies made by dup2 lose the close-on-exec flag, so the engine keeps these two while the
  // original pipe ends vanish at exec.
  if (dup2(in_fd, STDIN_FILENO) < 0 || dup2(out_fd, STDOUT_FILENO) < 0) _exit(EXEC_FAILED);
  int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd >= 0) dup2(null_fd, STDERR_FILENO);
  // An ignored signal stays ignored across exec, so the default is put back for the engine.
  signal(SIGPIPE, SIG_DFL);
  if (dir != nullptr && chdir(dir) != 0) _exit(EXEC_FAILED);
  execvp(argv[0], argv);
  // Plain exit would run the parent's exit handlers and flush its copied output buffers a second
  // time.
  _exit(EXEC_FAILED);
}

bool OpenPipePair(int to_child[2], int from_child[2]) {
  // Close-on-exec everywhere: an engine that held another engine's pipe
  // open would hide that engine's end from the referee.
  if (pipe2(to_child, O_CLOEXEC) != 0) return false;
  if (pipe2(from_child, O_CLOEXEC) == 0) return true;
  close(to_child[0]);
  close(to_child[1]);
  return false;
}

bool StartProcess(const std::string& command, const std::string& dir, EngineProcess* engine) {
  // Old values are overwritten without being closed or waited for, so an earlier process in this
  // struct must be ended first.
  engine->pid = -1;
  engine->to_engine = engine->from_engine = -1;
  engine->chunk_start = engine->chunk_end = 0;
  engine->line_length = 0;
  engine->line[0] = 0;
  engine->line_done = false;
  engine->exit_text.clear();
  std::vector<std::string> words = SplitWords(command);
  if (words.empty()) return false;
  words[0] = ProgramPath(words[0]);
  std::vector<char*> argv;
  // The pointers lead into `words`, which must not change from here on. The array is built before
  // the fork because allocating memory in the child is not safe when the parent has several
  // threads.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  int to_child[2];
  int from_child[2];
  if (!OpenPipePair(to_child, from_child)) return false;
  pid_t pid = fork();
  if (pid == 0) RunChild(argv.data(), dir.empty() ? nullptr : dir.c_str(), to_child[0], from_child[1]);
  // The parent drops the child's ends, also when fork failed. If it kept the writing end of
  // from_child, ReadLine would never see the end of the output.
  close(to_child[0]);
  close(from_child[1]);
  if (pid < 0) {
    close(to_child[1]);
    close(from_child[0]);
    return false;
  }
  // Only the writing end is non-blocking, so that a full pipe returns EAGAIN and SendLine can keep
  // its time limit.
  fcntl(to_child[1], F_SETFL, O_NONBLOCK);
  engine->pid = pid;
  engine->to_engine = to_child[1];
  engine->from_engine = from_child[0];
  return true;
}

bool ProcessRunning(const EngineProcess& engine) { return engine.pid > 0; }

SendStatus SendLine(EngineProcess* engine, const std::string& text, int wait_ms) {
  if (engine->to_engine < 0) return SEND_CLOSED;
  std::string out = text + "\n";
  size_t written = 0;
  int64_t deadline = NowMs() + wait_ms;
  // A write may take only part of the text, so the loop resumes at `written`. After SEND_BLOCKED a
  // part of the line may already be in the pipe.
  while (written < out.size()) {
    ssize_t n = write(engine->to_engine, out.data() + written, out.size() - written);
    if (n > 0) {
      written += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return SEND_CLOSED;
    int64_t left = deadline - NowMs();
    if (left <= 0) return SEND_BLOCKED;
    pollfd p{engine->to_engine, POLLOUT, 0};
    poll(&p, 1, static_cast<int>(left));
  }
  return SEND_OK;
}

// Moves buffered bytes into the line; true once a line end completes it.
static bool TakeBufferedLine(EngineProcess* engine) {
  while (engine->chunk_start < engine->chunk_end) {
    char c = engine->chunk[engine->chunk_start++];
    if (c == '\n') {
      engine->line[engine->line_length] = 0;
      engine->line_done = true;
      return true;
    }
    if (c == '\r') continue;
    // Leaves room for the closing zero: at most 8191 characters are kept, and the rest are
    // consumed up to the line end.
    if (engine->line_length < ENGINE_LINE_SIZE - 1) engine->line[engine->line_length++] = c;
  }
  return false;
}

ReadStatus ReadLine(EngineProcess* engine, int64_t deadline_ms) {
  // Cleared only after a line was handed out. After a timeout the partial line stays, and the next
  // call continues it.
  if (engine->line_done) {
    engine->line_length = 0;
    engine->line_done = false;
  }
  for (;;) {
    if (TakeBufferedLine(engine)) return READ_LINE;
    if (engine->from_engine < 0) return READ_CLOSED;
    int64_t left = deadline_ms - NowMs();
    // A deadline already past still gets one poll without waiting, so output that has arrived is
    // read rather than reported as a timeout.
    if (left < 0) left = 0;
    pollfd p{engine->from_engine, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(left > INT_MAX ? INT_MAX : left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return READ_TIMEOUT;
    ssize_t n = read(engine->from_engine, engine->chunk, sizeof engine->chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      close(engine->from_engine);
      engine->from_engine = -1;
      // A last line without its line end still counts.
      if (engine->line_length > 0) {
        engine->line[engine->line_length] = 0;
        engine->line_done = true;
        return READ_LINE;
      }
      return READ_CLOSED;
    }
    engine->chunk_start = 0;
    engine->chunk_end = static_cast<int>(n);
  }
}

static void NoteExit(EngineProcess* engine, int status) {
  if (WIFEXITED(status))
    engine->exit_text = "exit " + std::to_string(WEXITSTATUS(status));
  else if (WIFSIGNALED(status))
    engine->exit_text = "signal " + std::to_string(WTERMSIG(status));
}

static void CloseFds(EngineProcess* engine) {
  if (engine->to_engine >= 0) close(engine->to_engine);
  if (engine->from_engine >= 0) close(engine->from_engine);
  engine->to_engine = engine->from_engine = -1;
}

// Waits up to `grace_ms` for the process to end on its own; true if it did.
static bool WaitForExit(EngineProcess* engine, int grace_ms) {
  int64_t deadline = NowMs() + grace_ms;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(engine->pid, &status, WNOHANG);
    // An error other than EINTR means there is no child left to wait for; it counts as ended, with
    // exit_text left empty.
    if (r == engine->pid || (r < 0 && errno != EINTR)) {
      if (r == engine->pid) NoteExit(engine, status);
      engine->pid = -1;
      return true;
    }
    if (NowMs() >= deadline) return false;
    SleepMs(REAP_POLL_MS);
  }
}

void KillProcess(EngineProcess* engine) {
  if (engine->pid > 0) {
    // The status of this wait is not noted, so exit_text stays empty for a process killed here.
    kill(engine->pid, SIGKILL);
    int status = 0;
    while (waitpid(engine->pid, &status, 0) < 0 && errno == EINTR) {
    }
    engine->pid = -1;
  }
  CloseFds(engine);
}

void ReapProcess(EngineProcess* engine, int grace_ms) {
  if (engine->pid > 0 && !WaitForExit(engine, grace_ms)) KillProcess(engine);
  CloseFds(engine);
}

void EndProcess(EngineProcess* engine, int grace_ms) {
  if (engine->pid <= 0) {
    CloseFds(engine);
    return;
  }
  // The result is ignored because ReapProcess deals with a deaf engine anyway. Sending and waiting
  // each get `grace_ms`, so the whole can take about twice that.
  SendLine(engine, "quit", grace_ms);
  ReapProcess(engine, grace_ms);
}
