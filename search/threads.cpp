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
  // Whether the helper left its search by itself, having deepened as far
  // as it may, rather than because the search ended: written by the helper
  // before it ends, read after it is joined.
  bool ended_by_itself;
  // Its published count when the calling thread asked it to stop.
  long long nodes_at_stop;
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
  nodes_to_poll = DrawNodes();
  // The helper's own abort point: its poll jumps here, in its own thread.
  // A node pool already empty leaves it nothing to search.
  bool ended_by_itself = false;
  if (nodes_to_poll != 0 && setjmp(abort_point) == 0) {
    int score = 0;
    for (int depth = 1; depth <= root.last_depth && !helpers_stop.load(std::memory_order_relaxed); ++depth) {
      if (SkipsDepth(index, depth)) continue;
      score = AspirationSearch(depth, score);
      helper_nodes_done += nodes + qnodes;
      nodes = 0;
      qnodes = 0;
    }
    ended_by_itself = !helpers_stop.load(std::memory_order_relaxed);
  }
  helper_counts[index].ended_by_itself = ended_by_itself;
  PublishNodes();
}

void PollHelper() {
  PublishNodes();
  if (helpers_stop.load(std::memory_order_relaxed)) std::longjmp(abort_point, 1);
  if (nodes_to_poll == 0) {
    nodes_to_poll = DrawNodes();
    if (nodes_to_poll == 0) std::longjmp(abort_point, 1);
  }
}

// A lot is never larger than the clock's own interval, nor than the share
// of half the pool's rest that falls to each thread.
static constexpr long long MAX_LOT = POLL_MASK + 1;
static std::atomic<long long> node_pool;
static int pool_threads = 1;

void FillNodePool(int thread_count) {
  node_pool.store(search_node_limit, std::memory_order_relaxed);
  pool_threads = thread_count > 0 ? thread_count : 1;
}

int DrawNodes() {
  if (search_node_limit <= 0) return NO_LIMIT_POLL_DISTANCE;
  long long rest = node_pool.load(std::memory_order_relaxed);
  long long lot = rest / (2LL * pool_threads);
  if (lot < 1) lot = 1;
  if (lot > MAX_LOT) lot = MAX_LOT;
  long long before = node_pool.fetch_sub(lot, std::memory_order_relaxed);
  if (before <= 0) return 0;
  return static_cast<int>(before < lot ? before : lot);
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
  for (int i = 1; i <= helpers_running; ++i)
    helper_counts[i].nodes_at_stop = helper_counts[i].nodes.load(std::memory_order_relaxed);
  helpers_stop.store(true, std::memory_order_relaxed);
  for (int i = 1; i <= helpers_running; ++i) helpers[i].join();
  helpers_running = 0;
}

void WaitForHelpersToSpendTheirLots() {
  if (helpers_running == 0) return;
  for (int i = 1; i <= helpers_running; ++i) helpers[i].join();
  for (int i = 1; i <= helpers_running; ++i) helper_counts[i].nodes_at_stop = helper_counts[i].nodes.load(std::memory_order_relaxed);
  helpers_running = 0;
}

long long HelperNodeCount(int index) {
  return index >= 1 && index <= helpers_counted ? helper_counts[index].nodes.load(std::memory_order_relaxed) : 0;
}

bool HelperEndedByItself(int index) {
  return index >= 1 && index <= helpers_counted && helper_counts[index].ended_by_itself;
}

long long MostHelperNodesAfterStop() {
  long long most = 0;
  for (int i = 1; i <= helpers_counted; ++i) {
    long long after = helper_counts[i].nodes.load(std::memory_order_relaxed) - helper_counts[i].nodes_at_stop;
    if (after > most) most = after;
  }
  return most;
}

long long HelperNodes() {
  long long sum = 0;
  for (int i = 1; i <= helpers_counted; ++i) sum += helper_counts[i].nodes.load(std::memory_order_relaxed);
  return sum;
}
