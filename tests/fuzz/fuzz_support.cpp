/*
 * Puts the engine's global state in order for the fuzz targets, serves input bytes to it as named
 * files, and aborts the process when a check fails. InitEngineOnce has to come before ResetEngine,
 * which compares the table with the byte count recorded at set-up. The move exercises and the
 * search checks work on the engine's own board, ply and move list, not on copies, so each call
 * overwrites the moves generated before it.
 */
#include "fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/attack.h"
#include "board/board.h"
#include "board/chess960.h"
#include "board/keys.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "book/book.h"
#include "frontend/console.h"
#include "frontend/ucioptions.h"
#include "position_snapshot.h"
#include "search/driver.h"
#include "search/newgame.h"
#include "search/search.h"
#include "search/ttable.h"

// Deep enough to reach the horizon, the capture search and the table; small
// enough that an input which starts a search on every line stays fast.
static constexpr int FUZZ_DEPTH_CEILING = 2;
static constexpr int FUZZ_NODE_CEILING = 1024;
// "setoption name Threads value 256" must not cost an input hundreds of
// threads; two still take the helpers' path.
static constexpr int FUZZ_THREAD_CEILING = 2;
static constexpr int FUZZ_TABLE_MB = 1;
// A UCI "setoption name Hash" may grow the table this far.
static constexpr int FUZZ_HASH_MAX_MB = 4;
static constexpr uint32_t FUZZ_RANDOM_SEED = 1;
static constexpr int MEMORY_FILES = 4;

static long long fuzz_table_bytes;
// -1 marks a slot with no file yet. Each slot needs its own: one left out would be 0, a valid
// descriptor, and would pass for an open file.
static int memory_fd[MEMORY_FILES] = {-1, -1, -1, -1};
static char memory_name[MEMORY_FILES][32];

void FuzzCheckFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "\nFUZZ CHECK FAILED: %s (%s:%d)\n", condition, file, line);
  std::abort();
}

void InitEngineOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  // Only standard output is silenced; a failed check reports on stderr and stays visible.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  tt_size_mb = FUZZ_TABLE_MB;
  AllocateTable();
  InitMoveTables();
  InitZobrist();
  search_depth_ceiling = FUZZ_DEPTH_CEILING;
  search_node_ceiling = FUZZ_NODE_CEILING;
  search_thread_ceiling = FUZZ_THREAD_CEILING;
  uci_hash_max_mb = FUZZ_HASH_MAX_MB;
  uci_hash_default_mb = FUZZ_TABLE_MB;
  fuzz_table_bytes = TableBytes();
}

void ResetEngine() {
  // UCI sizes the table in mebibytes, the console in megabytes: the bytes
  // tell whether an input changed it.
  if (tt_size_mb != FUZZ_TABLE_MB || TableBytes() != fuzz_table_bytes) ResizeTable(FUZZ_TABLE_MB);
  book_enabled = 1;
  book_quiet = 0;
  // An input may have asked for Chess960 (UCI_Chess960, xboard's variant).
  chess960 = 0;
  NewGame(1);
  ClearTableStats();
  // Counts left by the previous input would make a result depend on what ran before it, and a
  // crash could fail to replay.
  std::memset(history_table, 0, sizeof history_table);
  max_depth = DEFAULT_MAX_DEPTH;
  time_limit_ms = DEFAULT_TIME_LIMIT_MS;
  time_target_ms = 0;
  search_mode = SEARCH_CLASSIC;
  multipv_lines = 1;
  uci_ponder = 0;
  computer_side = NO_COLOR;
  SeedRandom(FUZZ_RANDOM_SEED);
}

const char* MemoryFile(int slot, const uint8_t* data, size_t size) {
  if (memory_fd[slot] < 0) {
    memory_fd[slot] = memfd_create("varnholt-fuzz", 0);
    if (memory_fd[slot] < 0) std::abort();
    std::snprintf(memory_name[slot], sizeof memory_name[slot], "/proc/self/fd/%d", memory_fd[slot]);
  }
  int fd = memory_fd[slot];
  // Without this, 4 bytes written over an earlier 10 would leave 6 old ones at the end.
  if (ftruncate(fd, 0) != 0) std::abort();
  size_t written = 0;
  while (written < size) {
    ssize_t n = pwrite(fd, data + written, size - written, static_cast<off_t>(written));
    if (n <= 0) std::abort();
    written += static_cast<size_t>(n);
  }
  return memory_name[slot];
}

std::string ReadMemoryFile(int slot) {
  std::string contents;
  char chunk[4096];
  off_t offset = 0;
  for (;;) {
    ssize_t n = pread(memory_fd[slot], chunk, sizeof chunk, offset);
    if (n <= 0) break;
    contents.append(chunk, static_cast<size_t>(n));
    offset += n;
  }
  return contents;
}

void CheckPosition() {
  for (int s = 0; s < SQUARE_COUNT; ++s) {
    FUZZ_CHECK(board[s].piece >= EMPTY && board[s].piece <= KING);
    FUZZ_CHECK(board[s].color >= WHITE && board[s].color <= NO_COLOR);
    FUZZ_CHECK(board[s].color != NO_COLOR || board[s].piece == EMPTY);
  }
  FUZZ_CHECK(side == WHITE || side == BLACK);
  FUZZ_CHECK(xside == (side ^ 1));
  FUZZ_CHECK(castle >= 0 && castle <= CASTLE_ALL);
  FUZZ_CHECK(ep >= 0 && ep <= NO_EP);
  FUZZ_CHECK(fifty >= 0);
  FUZZ_CHECK(hply >= 0 && hply <= UNDO_STACK_SIZE);
  FUZZ_CHECK(game_start_hply >= 0 && game_start_hply <= hply);
  FUZZ_CHECK(board_key == ComputeKey());
}

// The budget is shared by the whole tree, and refused moves use it up too. From the initial
// position with depth 2 and 400, a first move costs 1 plus its 20 replies: 19 are followed in full
// (399), and the last unit makes the twentieth with no replies.
void ExerciseMoves(int depth, int* budget) {
  if (depth <= 0 || ply >= MAX_PLY - 2) return;
  GenerateMoves();
  FUZZ_CHECK(ply_first[ply] <= ply_end[ply] && ply_end[ply] <= MOVE_LIST_SIZE);
  // The next ply's list starts where this one ends, so the recursion below does not overwrite the
  // moves still to be tried here.
  FUZZ_CHECK(ply_first[ply + 1] == ply_end[ply]);
  for (int i = ply_first[ply]; i < ply_end[ply] && *budget > 0; ++i) {
    Move move = move_list[i].move;
    FUZZ_CHECK(move.from >= 0 && move.from < SQUARE_COUNT);
    FUZZ_CHECK(move.to >= 0 && move.to < SQUARE_COUNT);
    PositionSnapshot before = TakeSnapshot();
    --*budget;
    if (!MakeMove(move)) {
      FUZZ_CHECK(MatchesSnapshot(before));
      continue;
    }
    // MakeMove has switched sides, so xside is the side that just moved.
    FUZZ_CHECK(!InCheck(xside));
    CheckPosition();
    ExerciseMoves(depth - 1, budget);
    TakeBack();
    FUZZ_CHECK(MatchesSnapshot(before));
  }
}

bool IsPlayable(Move move) {
  if (move.id == 0) return false;
  int saved_ply = ply;
  ply = 0;
  GenerateMoves();
  bool generated = false;
  for (int i = ply_first[0]; i < ply_end[0]; ++i)
    if (move_list[i].move.id == move.id) generated = true;
  // Legality is asked only of a move found in the list; an arbitrary id stops at the first test.
  bool playable = generated && IsLegalMove(move);
  ply = saved_ply;
  return playable;
}

static bool HasLegalMove() {
  ply = 0;
  GenerateMoves();
  for (int i = ply_first[0]; i < ply_end[0]; ++i)
    if (IsLegalMove(move_list[i].move)) return true;
  return false;
}

void RunSearch(int output_mode) {
  const int mode = search_mode;
  for (int m : {SEARCH_CLASSIC, SEARCH_TOURNAMENT}) {
    search_mode = m;
    ply = 0;
    PositionSnapshot before = TakeSnapshot();
    SearchBestMove(output_mode);
    FUZZ_CHECK(MatchesSnapshot(before));
    Move best = pv[0][0];
    // No move is accepted only where none is legal, so a search that gives up early fails here.
    if (best.id == 0)
      FUZZ_CHECK(!HasLegalMove());
    else
      FUZZ_CHECK(IsPlayable(best));
  }
  search_mode = mode;
}
