// Training positions for the evaluation net, from the engine's own games:
// the tournament search with its tapered evaluation (or, with --eval nnue,
// the net built into the program) plays itself at a fixed
// number of nodes a move from varied starts (a line of the opening book cut
// at random, then a few random legal moves, kept only when a short search
// finds it about level), one process a job. Every quiet position of a game
// (the mover not in check, its chosen move neither a capture nor a
// promotion, its score not a mate) is kept once, with its searched score
// and the game's result, in the packed format of nnue/packed.h:
//
//   varnholt_nnue_datagen --out DIR [--positions N] [--jobs J] [--nodes N]
//                         [--seed S] [--book FILE] [--nice N]
//                         [--eval tapered|nnue]
//
// Job j writes DIR/data-j.bin and stops at its share of N. Run again with
// the same arguments, each job goes on from what its file holds (a record
// cut short by a stop is cut off, and said so); a file that is no such file
// is refused, with its name and the offset of the fault. The parent prints
// the positions so far, the rate and the time left once a minute.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/board.h"
#include "board/keys.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "book/book.h"
#include "eval/teval.h"
#include "nnue/packed.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "search/driver.h"
#include "search/newgame.h"
#include "search/search.h"
#include "search/ttable.h"
#include "tune/selfgame.h"

static constexpr int TABLE_MB = 16;
static constexpr int MAX_BOOK_PLIES = 12;
static constexpr int MIN_RANDOM_PLIES = 4;
static constexpr int RANDOM_PLIES_SPREAD = 5;  // 4 to 8 random moves after the book
// A start whose short search scores it further from level than this (points,
// a pawn is 80) is played by neither side as a fair game: drawn again.
static constexpr int OPENING_SCORE_BOUND = 120;
static constexpr int MAX_GAME_PLIES = 400;
// A score beyond this bound, held for this many plies in a row, decides the
// game; one this near 0 for this long, once the game has lasted, draws it.
static constexpr int WIN_BOUND = 1000;
static constexpr int WIN_PLIES = 8;
static constexpr int DRAW_BOUND = 10;
static constexpr int DRAW_PLIES = 16;
static constexpr int DRAW_FIRST_PLY = 80;
static constexpr int PROGRESS_SECONDS = 60;

struct Settings {
  std::string out_dir;
  long long positions = 50000000;
  int jobs = 1;
  long long nodes = 5000;
  unsigned seed = 1;
  std::string book = "run/varnholt.vbk";
  int nice = 0;
  int eval = EVAL_TAPERED;
};

// Positions already kept by this job, by board and mover: open addressing
// over 64-bit keys, 0 standing for an empty slot.
class SeenPositions {
 public:
  explicit SeenPositions(long long expected) {
    size_t size = 1;
    while (size < static_cast<size_t>(expected) * 2 && size < MAX_SLOTS) size <<= 1;
    slots_.assign(size, 0);
  }
  // Whether the key was new (and is now kept). A full table takes every key
  // as new: a few repeats do no harm, a stalled generator would.
  bool Insert(uint64_t key) {
    if (key == 0) key = 1;
    if (used_ * 4 >= slots_.size() * 3) return true;
    size_t mask = slots_.size() - 1;
    for (size_t i = key & mask;; i = (i + 1) & mask) {
      if (slots_[i] == key) return false;
      if (slots_[i] == 0) {
        slots_[i] = key;
        ++used_;
        return true;
      }
    }
  }

 private:
  static constexpr size_t MAX_SLOTS = size_t{1} << 25;
  std::vector<uint64_t> slots_;
  size_t used_ = 0;
};

// Kings alone, or with one minor piece: no mate can follow.
static bool DeadMaterial() {
  for (int color = WHITE; color <= BLACK; ++color)
    if (piece_set[color][PAWN] | piece_set[color][ROOK] | piece_set[color][QUEEN]) return false;
  uint64_t minors = piece_set[WHITE][KNIGHT] | piece_set[BLACK][KNIGHT] | piece_set[WHITE][BISHOP] |
                    piece_set[BLACK][BISHOP];
  return __builtin_popcountll(minors) <= 1;
}

static int SearchScore() {
  book_enabled = 0;
  SearchBestMove(OUTPUT_SILENT);
  ply = 0;
  return search_score;
}

// The start of a game: a book line cut at a random ply, then random moves;
// false when the game would be over or one side already stands far better.
static bool PlayOpening() {
  if (!PlayRandomStart(MAX_BOOK_PLIES, MIN_RANDOM_PLIES, RANDOM_PLIES_SPREAD)) return false;
  int score = SearchScore();
  return score <= OPENING_SCORE_BOUND && score >= -OPENING_SCORE_BOUND;
}

// Plays one game and appends its new quiet positions; returns how many.
static int PlayGame(std::FILE* out, SeenPositions* seen) {
  while (!PlayOpening()) {
  }
  std::vector<PackedPosition> kept;
  int result = RESULT_DRAW;
  int win_run = 0;
  int win_sign = 0;
  int draw_run = 0;
  for (int played = 0;; ++played) {
    ply = 0;
    if (FirstLegalMove().id == 0) {
      if (InCheck(side)) result = side == WHITE ? RESULT_BLACK_WON : RESULT_WHITE_WON;
      break;
    }
    if (fifty >= FIFTY_MOVE_LIMIT || ThreefoldRepetition() || DeadMaterial() || played >= MAX_GAME_PLIES) break;
    bool in_check = InCheck(side) != 0;
    int score = SearchScore();
    Move best = pv[0][0];
    if (best.id == 0) break;
    int white_score = side == WHITE ? score : -score;
    bool quiet = !in_check && (best.bits & (MOVE_CAPTURE | MOVE_PROMOTION)) == 0 && !IsMateScore(score);
    if (quiet) {
      PackedPosition record = PackCurrentPosition(white_score, RESULT_DRAW, hply);
      if (seen->Insert(PackedBoardKey(record))) kept.push_back(record);
    }
    ply = 0;
    if (!MakeMove(best)) break;
    ply = 0;
    int sign = white_score >= WIN_BOUND ? 1 : white_score <= -WIN_BOUND ? -1 : 0;
    win_run = sign != 0 && sign == win_sign ? win_run + 1 : (sign != 0 ? 1 : 0);
    win_sign = sign;
    if (win_run >= WIN_PLIES) {
      result = sign > 0 ? RESULT_WHITE_WON : RESULT_BLACK_WON;
      break;
    }
    draw_run = white_score >= -DRAW_BOUND && white_score <= DRAW_BOUND ? draw_run + 1 : 0;
    if (played >= DRAW_FIRST_PLY && draw_run >= DRAW_PLIES) break;
  }
  for (PackedPosition& record : kept) SetPackedResult(&record, result);
  if (!kept.empty()) std::fwrite(kept.data(), PACKED_RECORD_BYTES, kept.size(), out);
  std::fflush(out);
  return static_cast<int>(kept.size());
}

static std::string JobFile(const Settings& settings, int job) {
  return settings.out_dir + "/data-" + std::to_string(job) + ".bin";
}

static long long JobShare(const Settings& settings) { return (settings.positions + settings.jobs - 1) / settings.jobs; }

// One job: goes on from its file until it holds its share.
static int RunJob(const Settings& settings, int job) {
  const std::string path = JobFile(settings, job);
  const long long share = JobShare(settings);
  std::vector<PackedPosition> earlier;
  std::string error;
  bool exists = access(path.c_str(), F_OK) == 0;
  if (exists) {
    if (CheckPackedFile(path, true, &error) < 0) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
    if (!ReadPackedFile(path, &earlier, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
  SeenPositions seen(share);
  for (const PackedPosition& record : earlier) seen.Insert(PackedBoardKey(record));
  long long held = static_cast<long long>(earlier.size());
  earlier.clear();
  earlier.shrink_to_fit();
  if (held >= share) return 0;
  std::FILE* out = std::fopen(path.c_str(), exists ? "ab" : "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
    return 1;
  }
  if (!exists) WritePackedHeader(out);
  tt_size_mb = TABLE_MB;
  AllocateTable();
  AllocateBook();
  InitMoveTables();
  InitZobrist();
  NewGame(1);
  book_quiet = 1;
  if (!LoadBook(settings.book.c_str()))
    std::fprintf(stderr, "job %d: no book %s: games start with random moves only\n", job, settings.book.c_str());
  search_mode = SEARCH_TOURNAMENT;
  tournament_eval = settings.eval;
  max_depth = MAX_PLY;
  time_limit_ms = DEFAULT_TIME_LIMIT_MS;
  time_target_ms = 0;
  search_node_limit = settings.nodes;
  // After the set-up, which seeds the generator for the keys: each job, and
  // a job that goes on, plays games of its own.
  SeedRandom(settings.seed * 1000003u + static_cast<unsigned>(job) * 7919u + static_cast<unsigned>(held));
  while (held < share) held += PlayGame(out, &seen);
  std::fclose(out);
  return 0;
}

static long long PositionsOnDisk(const Settings& settings) {
  long long total = 0;
  for (int job = 1; job <= settings.jobs; ++job) {
    struct stat info;
    if (stat(JobFile(settings, job).c_str(), &info) != 0) continue;
    long long body = static_cast<long long>(info.st_size) - PACKED_HEADER_BYTES;
    if (body > 0) total += body / PACKED_RECORD_BYTES;
  }
  return total;
}

static void PrintProgress(const Settings& settings, long long at_start, long long now, double seconds) {
  double rate = seconds > 0 ? (now - at_start) / seconds : 0.0;
  std::printf("%lld of %lld positions (%.1f%%), %.0f a second (%.0f a job)", now, settings.positions,
              100.0 * now / settings.positions, rate, rate / settings.jobs);
  if (rate > 0 && now < settings.positions) {
    long long left = static_cast<long long>((settings.positions - now) / rate);
    std::printf(", about %lld h %02lld min left", left / 3600, left / 60 % 60);
  }
  std::printf("\n");
  std::fflush(stdout);
}

static int RunJobs(const Settings& settings) {
  std::vector<pid_t> children;
  for (int job = 1; job <= settings.jobs; ++job) {
    pid_t pid = fork();
    if (pid < 0) {
      std::perror("fork");
      return 1;
    }
    if (pid == 0) {
      if (settings.nice > 0 && setpriority(PRIO_PROCESS, 0, settings.nice) != 0) std::perror("setpriority");
      // The search's lines are of no use here.
      if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(1);
      _exit(RunJob(settings, job));
    }
    children.push_back(pid);
  }
  uint32_t started = CurrentTimeMs();
  long long at_start = PositionsOnDisk(settings);
  int running = settings.jobs;
  int failed = 0;
  uint32_t last_report = started;
  while (running > 0) {
    int status = 0;
    pid_t done = waitpid(-1, &status, WNOHANG);
    if (done > 0) {
      --running;
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
      continue;
    }
    sleep(1);
    uint32_t now = CurrentTimeMs();
    if (now - last_report >= PROGRESS_SECONDS * 1000u) {
      last_report = now;
      PrintProgress(settings, at_start, PositionsOnDisk(settings), (now - started) / 1000.0);
    }
  }
  PrintProgress(settings, at_start, PositionsOnDisk(settings), (CurrentTimeMs() - started) / 1000.0);
  if (failed > 0) std::fprintf(stderr, "%d of %d jobs failed\n", failed, settings.jobs);
  return failed > 0 ? 1 : 0;
}

static bool ParseArguments(int argc, char** argv, Settings* settings) {
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    char* end = nullptr;
    long long number = std::strtoll(value, &end, 10);
    bool numeric = *value != '\0' && *end == '\0';
    if (flag == "--out") {
      settings->out_dir = value;
    } else if (flag == "--book") {
      settings->book = value;
    } else if (flag == "--eval") {
      // The net learns from the evaluations the tournament search plays
      // its games with, never the classical one.
      settings->eval = EvaluationNamed(value);
      if (settings->eval != EVAL_TAPERED && settings->eval != EVAL_NNUE) return false;
    } else if (!numeric || number < 0) {
      return false;
    } else if (flag == "--positions" && number > 0) {
      settings->positions = number;
    } else if (flag == "--jobs" && number > 0 && number <= 256) {
      settings->jobs = static_cast<int>(number);
    } else if (flag == "--nodes" && number > 0) {
      settings->nodes = number;
    } else if (flag == "--seed") {
      settings->seed = static_cast<unsigned>(number);
    } else if (flag == "--nice" && number <= 19) {
      settings->nice = static_cast<int>(number);
    } else {
      return false;
    }
  }
  return !settings->out_dir.empty();
}

int main(int argc, char** argv) {
  Settings settings;
  if (!ParseArguments(argc, argv, &settings)) {
    std::fprintf(stderr,
                 "usage: varnholt_nnue_datagen --out DIR [--positions N] [--jobs J] [--nodes N] [--seed S] "
                 "[--book FILE] [--nice N] [--eval tapered|nnue]\n");
    return 2;
  }
  mkdir(settings.out_dir.c_str(), 0755);
  std::printf("%d jobs, %lld nodes a move, %s evaluation, %lld positions into %s/data-*.bin\n", settings.jobs,
              settings.nodes, settings.eval == EVAL_NNUE ? "the built-in net's" : "the tapered",
              settings.positions, settings.out_dir.c_str());
  std::fflush(stdout);
  return RunJobs(settings);
}
