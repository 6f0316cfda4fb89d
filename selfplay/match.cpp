/*
 * Plays a match as pairs of games in forked worker processes, each with its own two engines and
 * its own referee board. The parent sends a worker one pair at a time as a line on a pipe, and
 * reads back notes, the pair's result and its PGN; the parent alone writes the files and keeps the
 * totals. Workers get the settings, openings, order, names and site as copies made at the fork, so
 * RunMatch has to fill those statics before StartWorker. Closing the command pipe is what tells a
 * worker to finish.
 */
#include "selfplay/match.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "selfplay/openings.h"
#include "selfplay/pgn.h"
#include "selfplay/referee.h"
#include "selfplay/results.h"

static constexpr int HOST_NAME_SIZE = 256;
static constexpr int COMMAND_LINE_SIZE = 128;
// An array and not a pointer, so that sizeof less one gives its length in ReadRecorded.
static const char CONFIG_PREFIX[] = "# config ";

// The run, as the workers inherit it at the fork.
static MatchSettings run;
static std::vector<std::string> openings;
static OpeningOrder order;
// Set by ProbeEngines; ConfigText, the workers and the reports use them, so the probe has to come
// first.
static std::string names[2];
static std::string site;

struct Worker {
  pid_t pid;
  int to_worker;
  int from_worker;
  // Bytes received that do not yet make a whole message; a read may end anywhere in one.
  std::string inbox;
  int pair;  // the pair it plays, -1 when idle
};

// Serve keeps pointers into this vector, so it must not grow once serving has begun.
static std::vector<Worker> workers;

// A write to a pipe may take part of the text, hence the loop. RunMatch ignores SIGPIPE, so a
// reader that is gone shows up as false and does not kill the process.
static bool WriteAll(int fd, const std::string& text) {
  size_t written = 0;
  while (written < text.size()) {
    ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

// ---- In a worker ----

static std::string GameText(const GameRecord& game, int pair, int index) {
  PgnHeader h;
  h.event = run.event;
  h.site = site;
  h.date = PgnDate();
  // Rounds number the games from 1: the second game of pair 3 is 2 * 3 + 1 + 1 = 8.
  h.round = 2 * pair + index + 1;
  h.white = names[index];
  h.black = names[index ^ 1];
  h.time_control = run.time_control;
  return GamePgn(h, game);
}

// Plays pair `pair` from opening `opening`: engine 1 has white first. The
// message to the parent: notes on faults, then the pair's line and PGN.
static std::string PlayPair(EngineSlot slots[2], int pair, int opening) {
  PairRecord record{pair, opening, {}, {}};
  std::string pgn;
  std::string notes;
  for (int g = 0; g < 2; ++g) {
    // The second game swaps the colours on the same opening, so neither engine gains from a
    // lopsided one.
    GameRecord game = PlayGame(&slots[g], &slots[g ^ 1], openings[opening], run.game);
    record.result[g] = game.result;
    record.end[g] = game.end;
    pgn += GameText(game, pair, g);
    if (game.end >= FIRST_FAULT_END)
      notes += "note game " + std::to_string(2 * pair + g + 1) + ": " + game.end_text + "\n";
  }
  // The PGN has line breaks of its own, so its size in bytes goes ahead to tell the parent where
  // it ends.
  return notes + "done " + PairLine(record) + "\npgn " + std::to_string(pgn.size()) + "\n" + pgn;
}

[[noreturn]] static void WorkerMain(int from_parent, int to_parent) {
  // The kernel kills the worker when its parent dies, so none plays on with nobody to read its
  // results.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  EngineSlot slots[2];
  for (int e = 0; e < 2; ++e) {
    slots[e].config = run.engines[e];
    slots[e].config.name = names[e];
    // No engine runs yet; PlayGame opens each through PrepareNewGame, and nothing here closes them
    // between pairs.
    slots[e].process.pid = -1;
    slots[e].process.to_engine = slots[e].process.from_engine = -1;
  }
  std::FILE* in = fdopen(from_parent, "r");
  char line[COMMAND_LINE_SIZE];
  int pair = 0;
  int opening = 0;
  // fgets returns null once the parent has closed its end of the pipe, and the engines are then
  // closed.
  while (in != nullptr && std::fgets(line, sizeof line, in) != nullptr) {
    if (std::sscanf(line, "pair %d %d", &pair, &opening) != 2) break;
    if (!WriteAll(to_parent, PlayPair(slots, pair, opening))) break;
  }
  for (EngineSlot& slot : slots) CloseEngine(&slot);
  // _exit leaves out the exit handlers and stdio buffers copied from the parent at the fork.
  _exit(0);
}

// ---- In the parent ----

static bool StartWorker(Worker* w) {
  int down[2];
  int up[2];
  if (!OpenPipePair(down, up)) return false;
  // Emptied before the fork, or the child would hold a copy of the pending output and could write
  // it a second time.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // A worker holding another's pipe open would keep that one from
    // seeing the end of its work.
    for (const Worker& other : workers) {
      close(other.to_worker);
      close(other.from_worker);
    }
    // The child's own copy of the writing end would keep it from ever reading the end of its
    // commands.
    close(down[1]);
    close(up[0]);
    WorkerMain(down[0], up[1]);
  }
  // Likewise the parent must not keep the worker's writing end, or it would not see the end of
  // file when the worker dies.
  close(down[0]);
  close(up[1]);
  if (pid < 0) {
    close(down[1]);
    close(up[0]);
    return false;
  }
  *w = Worker{pid, down[1], up[0], std::string(), -1};
  return true;
}

// The worker finishes the pair in hand, then reads the end of its commands and leaves. A second
// call does nothing.
static void StopWorker(Worker* w) {
  if (w->to_worker >= 0) close(w->to_worker);
  w->to_worker = -1;
}

static void EndWorker(Worker* w) {
  StopWorker(w);
  // Closed before the wait: a worker blocked on a full pipe then fails in its write and ends,
  // where otherwise waitpid could wait for good.
  if (w->from_worker >= 0) close(w->from_worker);
  w->from_worker = -1;
  int status = 0;
  while (waitpid(w->pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Not to be ended again, since waitpid takes -1 for any child; RunMatch checks the pid for that
  // reason.
  w->pid = -1;
}

// Everything the results of one run must agree on to be added up.
static std::string ConfigText() {
  // The number of games, the concurrency and the SPRT settings are left out, so a resumed run may
  // change them.
  std::string text;
  for (int e = 0; e < 2; ++e) {
    const EngineConfig& s = run.engines[e];
    text += "engine" + std::to_string(e + 1) + " [" + s.command + "] dir [" + s.dir + "] name [" + names[e] + "]";
    for (const auto& o : s.options) text += " option [" + o.first + "=" + o.second + "]";
    text += "; ";
  }
  const GameSettings& g = run.game;
  // A limit the mode does not use is written as 0, so a leftover value cannot make two equal runs
  // differ.
  text += "tc " + run.time_control + " nodes " + std::to_string(g.mode == CLOCK_NODES ? g.nodes : 0) +
          " movetime " + std::to_string(g.mode == CLOCK_MOVETIME ? g.movetime_ms : 0) + " margin " +
          std::to_string(g.margin_ms) + " latency " + std::to_string(g.latency_ms) + " max-plies " +
          std::to_string(g.max_plies) + " resign " + std::to_string(g.resign_cp) + "/" +
          std::to_string(g.resign_moves) + " draw " + std::to_string(g.draw_cp) + "/" +
          std::to_string(g.draw_moves) + "/" + std::to_string(g.draw_after_ply) + "; openings [" +
          run.openings_path + "] first " + std::to_string(run.first_opening + 1) +
          (run.shuffle ? " shuffle " + std::to_string(run.seed) : "");
  return text;
}

// The pairs an earlier run recorded, added into `totals`.
static bool ReadRecorded(const std::string& path, std::set<int>* done, MatchTotals* totals, std::string* error) {
  std::ifstream in(path);
  // A file that cannot be opened counts as a run with nothing recorded.
  if (!in) return true;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty()) continue;
    if (line.rfind(CONFIG_PREFIX, 0) == 0) {
      if (line.substr(sizeof CONFIG_PREFIX - 1) != ConfigText()) {
        *error = path + " holds a run with other settings:\n  " + line + "\nthis run:\n  " + CONFIG_PREFIX +
                 ConfigText() + "\n(--fresh starts afresh)";
        return false;
      }
      continue;
    }
    PairRecord r;
    if (!ParsePairLine(line, &r)) {
      *error = path + ":" + std::to_string(number) + ": not a pair's result: " + line;
      return false;
    }
    // A pair listed twice is added once, from its first line.
    if (done->insert(r.pair).second) AddPair(totals, r);
  }
  return true;
}

// Opens each engine once before the games: the name it gives, and a clear
// stop when it cannot play at all.
static bool ProbeEngines(std::string* error) {
  for (int e = 0; e < 2; ++e) {
    EngineSlot slot;
    slot.config = run.engines[e];
    std::string engine = "engine " + std::to_string(e + 1) + " (" + slot.config.command + ")";
    std::string problem = StartProblem(slot.config, "--dir" + std::to_string(e + 1));
    if (!problem.empty()) {
      *error = engine + ": " + problem;
      return false;
    }
    SessionStatus s = OpenEngine(&slot);
    if (s == SESSION_UNKNOWN_OPTION) {
      *error = engine + " " + UnknownOptionText(slot) + ": no game was played";
      return false;
    }
    if (s != SESSION_OK) {
      *error = engine + " " + (s == SESSION_CLOSED ? "ended" : "did not answer") + " during the UCI handshake";
      return false;
    }
    names[e] = run.engines[e].name.empty() ? slot.id_name : run.engines[e].name;
    CloseEngine(&slot);
  }
  for (std::string& name : names) {
    // These names go into the PGN and the reports; braces would open or close a PGN comment.
    for (char& c : name)
      if (c < ' ' || c > '~' || c == '{' || c == '}') c = '?';
    if (name.empty()) name = "engine";
  }
  // Engines of the same name could not be told apart in the PGN or the report.
  if (names[0] == names[1]) {
    names[0] += " (1)";
    names[1] += " (2)";
  }
  return true;
}

static void SendPair(Worker* w, int pair) {
  // Set before the write, so that if it fails Serve still reports this pair as lost when the
  // worker ends.
  w->pair = pair;
  std::string command = "pair " + std::to_string(pair) + " " + std::to_string(OpeningOfPair(order, pair)) + "\n";
  if (!WriteAll(w->to_worker, command)) StopWorker(w);
}

struct Outputs {
  std::FILE* results;
  std::FILE* pgn;
};

// Takes the complete messages out of a worker's inbox; false once it sent
// something that is not one.
static bool TakeMessages(Worker* w, Outputs* out, MatchTotals* totals, bool* stop, std::deque<int>* pending) {
  for (;;) {
    std::string& box = w->inbox;
    size_t end = box.find('\n');
    // No whole line yet: true asks the caller to read more.
    if (end == std::string::npos) return true;
    std::string first = box.substr(0, end);
    if (first.rfind("note ", 0) == 0) {
      std::printf("%s\n", first.c_str() + 5);
      box.erase(0, end + 1);
      continue;
    }
    PairRecord r;
    if (first.rfind("done ", 0) != 0 || !ParsePairLine(first.substr(5), &r)) return false;
    size_t pgn_end = box.find('\n', end + 1);
    if (pgn_end == std::string::npos) return true;
    // Skips the line break and the four characters of "pgn " to reach the size.
    size_t length = std::strtoul(box.c_str() + end + 1 + 4, nullptr, 10);
    // Nothing has been erased yet, so the next call reads the "done" line again, with more of the
    // PGN behind it.
    if (box.size() < pgn_end + 1 + length) return true;
    std::fprintf(out->results, "%s\n", first.c_str() + 5);
    // Flushed pair by pair, so a run that is cut short keeps what it has finished for --resume.
    std::fflush(out->results);
    std::fwrite(box.data() + pgn_end + 1, 1, length, out->pgn);
    std::fflush(out->pgn);
    box.erase(0, pgn_end + 1 + length);
    AddPair(totals, r);
    std::printf("%s\n", ProgressLine(r, *totals, names, run.sprt).c_str());
    std::fflush(stdout);
    if (run.sprt.on && run.sprt_stop &&
        Sprt(totals->pairs, run.sprt.elo0, run.sprt.elo1, run.sprt.alpha, run.sprt.beta).verdict != SPRT_CONTINUE) {
      // Once set, stop stays set: pairs still under way are recorded, and no new one starts even
      // if they move the totals back between the bounds.
      if (!*stop) std::printf("SPRT decided: the pairs under way are finished, no more are started\n");
      *stop = true;
    }
    // Marked idle first, so that the end of a worker with no more work is not reported as a lost
    // pair.
    w->pair = -1;
    if (*stop || pending->empty()) {
      StopWorker(w);
    } else {
      SendPair(w, pending->front());
      pending->pop_front();
    }
  }
}

static void Serve(std::deque<int>* pending, Outputs* out, MatchTotals* totals) {
  bool stop = false;
  // Takes one pair for each worker without a check for an empty queue; RunMatch starts no more
  // workers than there are pairs.
  for (Worker& w : workers) {
    SendPair(&w, pending->front());
    pending->pop_front();
  }
  for (;;) {
    // Built anew each round, as workers that ended have no descriptor left; polled[i] is the
    // worker behind fds[i].
    std::vector<pollfd> fds;
    std::vector<Worker*> polled;
    for (Worker& w : workers)
      if (w.from_worker >= 0) {
        fds.push_back(pollfd{w.from_worker, POLLIN, 0});
        polled.push_back(&w);
      }
    // All workers have ended, which is the normal way out.
    if (fds.empty()) return;
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      Worker* w = polled[i];
      char chunk[ENGINE_READ_CHUNK];
      // A worker that has left still has its last bytes read first; 0 comes after them.
      ssize_t n = read(w->from_worker, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) w->inbox.append(chunk, static_cast<size_t>(n));
      bool sane = n > 0 && TakeMessages(w, out, totals, &stop, pending);
      if (n > 0 && sane) continue;
      // The lost pair does not go back into the queue; the other workers go on with what is
      // pending.
      if (w->pair >= 0)
        std::printf("a worker stopped during pair %d: that pair is not recorded (--resume plays it)\n", w->pair + 1);
      EndWorker(w);
    }
  }
}

static bool PrepareOpenings(std::string* error) {
  RefereeInit();
  SetChess960Games(run.chess960);
  if (run.openings_path.empty()) {
    // One empty entry stands for the start position, so without a file every pair starts there.
    openings.assign(1, "");
  } else if (!ReadOpenings(run.openings_path, &openings, error)) {
    return false;
  }
  // The remainder keeps the first opening inside the list: index 503 of 500 openings becomes 3.
  order = OpeningOrder{static_cast<int>(openings.size()), run.first_opening % static_cast<int>(openings.size()),
                       run.shuffle, run.seed};
  return true;
}

int RunMatch(MatchSettings settings) {
  run = settings;
  signal(SIGPIPE, SIG_IGN);
  std::string error;
  if (!PrepareOpenings(&error) || !ProbeEngines(&error)) {
    std::fprintf(stderr, "varnholt_selfplay: %s\n", error.c_str());
    return 2;
  }
  char host[HOST_NAME_SIZE] = "?";
  // The last byte is held back and stays zero, so a name cut short still ends.
  gethostname(host, sizeof host - 1);
  site = host;

  std::error_code made;
  // An error here is not looked at; a missing folder shows when the files are opened below.
  std::filesystem::create_directories(run.out_dir, made);
  std::string results_path = run.out_dir + "/" + run.run_name + ".results";
  std::string pgn_path = run.out_dir + "/" + run.run_name + ".pgn";
  std::set<int> done;
  MatchTotals totals{};
  if (!run.fresh && !ReadRecorded(results_path, &done, &totals, &error)) {
    std::fprintf(stderr, "varnholt_selfplay: %s\n", error.c_str());
    return 2;
  }
  // Without --resume the files are opened for writing from the start, which would wipe the
  // recorded pairs.
  if (!done.empty() && !run.resume) {
    std::fprintf(stderr,
                 "varnholt_selfplay: %s already holds %zu pairs: --resume to go on with that run, "
                 "--fresh to start afresh\n",
                 results_path.c_str(), done.size());
    return 2;
  }
  // An odd number of games is rounded up to whole pairs: 101 games make 51 pairs.
  int total_pairs = (run.games + 1) / 2;
  std::deque<int> pending;
  for (int p = 0; p < total_pairs; ++p)
    if (!done.count(p)) pending.push_back(p);
  std::printf("%s vs %s: %d pairs, %zu recorded, %zu to play, %d at a time; results %s, games %s\n",
              names[0].c_str(), names[1].c_str(), total_pairs, done.size(), pending.size(),
              run.concurrency, results_path.c_str(), pgn_path.c_str());

  int worker_count = static_cast<int>(pending.size()) < run.concurrency ? static_cast<int>(pending.size())
                                                                        : run.concurrency;
  for (int i = 0; i < worker_count; ++i) {
    Worker w;
    // If a worker cannot be started, the match goes on with those already there.
    if (!StartWorker(&w)) break;
    workers.push_back(w);
  }
  // Opened after the forks, so no worker inherits these files.
  Outputs out{std::fopen(results_path.c_str(), run.resume ? "a" : "w"),
              std::fopen(pgn_path.c_str(), run.resume ? "a" : "w")};
  if (out.results == nullptr || out.pgn == nullptr) {
    std::fprintf(stderr, "varnholt_selfplay: cannot write %s or %s\n", results_path.c_str(), pgn_path.c_str());
    for (Worker& w : workers) EndWorker(&w);
    return 2;
  }
  // A resumed run that found recorded pairs adds no second configuration line.
  if (!run.resume || done.empty()) std::fprintf(out.results, "%s%s\n", CONFIG_PREFIX, ConfigText().c_str());
  std::fflush(out.results);
  if (!workers.empty()) Serve(&pending, &out, &totals);
  // Serve has already ended the workers it saw finish; this takes the ones left over if poll
  // failed.
  for (Worker& w : workers)
    if (w.pid > 0) EndWorker(&w);
  std::fclose(out.results);
  std::fclose(out.pgn);
  std::printf("\n%s", ReportText(totals, names, run.sprt).c_str());
  return 0;
}
