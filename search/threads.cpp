#include "search/threads.h"

#include <atomic>
#include <csetjmp>
#include <system_error>
#include <thread>

#include "board/board.h"
#include "board/makemove.h"
#include "board/pieceset.h"
#include "search/driver.h"
#include "search/rootmoves.h"
#include "search/search.h"

int search_threads = MIN_SEARCH_THREADS;
constinit thread_local int helper_index;

int ClampSearchThreads(int count) {
  return count < MIN_SEARCH_THREADS ? MIN_SEARCH_THREADS : count > MAX_SEARCH_THREADS ? MAX_SEARCH_THREADS : count;
}

// Helper i skips the depths where ((depth + i) / size) is odd, its size
// 1, 2 or 3 by turns for each pair of helpers: two helpers split the depths
// between them, and the others run ahead of the caller by uneven steps, so
// that the table holds results of several depths at once.
static constexpr int SKIP_SIZES = 3;

static bool SkipsDepth(int index, int depth) {
  int size = 1 + ((index - 1) / 2) % SKIP_SIZES;
  return ((depth + index) / size) % 2 == 1;
}

// The position the helpers start from, written by the calling thread
// before it starts them and only read until they are joined.
struct RootCopy {
  BoardSquare board[SQUARE_COUNT];
  uint64_t piece_set[3][PIECE_TYPES];
  uint64_t color_set[3];
  int side;
  int xside;
  int castle;
  int ep;
  int fifty;
  int hply;
  int game_start_hply;
  uint64_t board_key;
  Move allowed[MAX_ROOT_MOVES];
  int allowed_count;
  int last_depth;
  int thread_count;
};
static RootCopy root;
// The undo records of the game so far, for the repetition test.
static UndoEntry root_history[UNDO_STACK_SIZE];

// Each thread's published count (the calling thread's at 0) on a line of
// its own, so that the threads' stores do not fight over one cache line.
static constexpr int CACHE_LINE_BYTES = 64;
struct alignas(CACHE_LINE_BYTES) HelperCount {
  std::atomic<long long> nodes;
};
static HelperCount helper_counts[MAX_SEARCH_THREADS];
static std::atomic<bool> helpers_stop;
static std::thread helpers[MAX_SEARCH_THREADS];
static int helpers_running;
// The helpers of the current or last search, whose counts stay readable
// after they are joined, for the search's last report.
static int helpers_counted;

// The nodes of a helper's finished iterations.
static constinit thread_local long long helper_nodes_done;

static void PublishNodes() {
  helper_counts[helper_index].nodes.store(helper_nodes_done + nodes + qnodes, std::memory_order_relaxed);
}

static void TakeRoot() {
  for (int s = 0; s < SQUARE_COUNT; ++s) board[s] = root.board[s];
  for (int c = 0; c < 3; ++c) {
    for (int p = 0; p < PIECE_TYPES; ++p) piece_set[c][p] = root.piece_set[c][p];
    color_set[c] = root.color_set[c];
  }
  side = root.side;
  xside = root.xside;
  castle = root.castle;
  ep = root.ep;
  fifty = root.fifty;
  hply = root.hply;
  game_start_hply = root.game_start_hply;
  board_key = root.board_key;
  ply = 0;
  for (int i = 0; i < root.hply; ++i) undo_stack[i] = root_history[i];
  ClearRootMoves();
  for (int i = 0; i < root.allowed_count; ++i) AllowRootMove(root.allowed[i]);
}

static void RunHelper(int index) {
  helper_index = index;
  TakeRoot();
  helper_nodes_done = 0;
  nodes = 0;
  qnodes = 0;
  // The helper's own abort point: its poll jumps here, in its own thread.
  if (setjmp(abort_point) == 0) {
    int score = 0;
    for (int depth = 1; depth <= root.last_depth && !helpers_stop.load(std::memory_order_relaxed); ++depth) {
      if (SkipsDepth(index, depth)) continue;
      score = AspirationSearch(depth, score);
      helper_nodes_done += nodes + qnodes;
      nodes = 0;
      qnodes = 0;
    }
  }
  PublishNodes();
}

// Every thread's published count: the calling thread's as of its last poll.
static long long AllPublishedNodes() {
  long long sum = 0;
  for (int i = 0; i < root.thread_count; ++i) sum += helper_counts[i].nodes.load(std::memory_order_relaxed);
  return sum;
}

// A helper also stops at a node limit by itself: when the calling thread
// gets little of the processor, the helpers would count far past it before
// that thread's next poll.
void PollHelper() {
  PublishNodes();
  if (helpers_stop.load(std::memory_order_relaxed) ||
      (search_node_limit > 0 && AllPublishedNodes() >= search_node_limit))
    std::longjmp(abort_point, 1);
}

void PublishCallerNodes(long long count) {
  if (helpers_running > 0) helper_counts[0].nodes.store(count, std::memory_order_relaxed);
}

void StartHelpers(int count, int last_depth) {
  helpers_counted = 0;
  count = ClampSearchThreads(count);
  if (count <= 1) return;
  for (int i = 0; i < MAX_SEARCH_THREADS; ++i) helper_counts[i].nodes.store(0, std::memory_order_relaxed);
  for (int s = 0; s < SQUARE_COUNT; ++s) root.board[s] = board[s];
  for (int c = 0; c < 3; ++c) {
    for (int p = 0; p < PIECE_TYPES; ++p) root.piece_set[c][p] = piece_set[c][p];
    root.color_set[c] = color_set[c];
  }
  root.side = side;
  root.xside = xside;
  root.castle = castle;
  root.ep = ep;
  root.fifty = fifty;
  root.hply = hply;
  root.game_start_hply = game_start_hply;
  root.board_key = board_key;
  for (int i = 0; i < hply; ++i) root_history[i] = undo_stack[i];
  root.allowed_count = AllowedRootMoves(root.allowed);
  root.last_depth = last_depth;
  root.thread_count = count;
  helpers_stop.store(false, std::memory_order_relaxed);
  // A system that refuses another thread leaves the search with the
  // helpers it has.
  for (int i = 1; i < count; ++i) {
    try {
      helpers[i] = std::thread(RunHelper, i);
    } catch (const std::system_error&) {
      break;
    }
    helpers_running = i;
  }
  helpers_counted = helpers_running;
}

void StopHelpers() {
  if (helpers_running == 0) return;
  helpers_stop.store(true, std::memory_order_relaxed);
  for (int i = 1; i <= helpers_running; ++i) helpers[i].join();
  helpers_running = 0;
}

long long HelperNodes() {
  long long sum = 0;
  for (int i = 1; i <= helpers_counted; ++i) sum += helper_counts[i].nodes.load(std::memory_order_relaxed);
  return sum;
}
