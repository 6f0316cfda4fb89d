#include "search/threads.h"

#include <atomic>
#include <condition_variable>
#include <csetjmp>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "board/board.h"
#include "board/position.h"
#include "search/driver.h"
#include "search/history.h"
#include "search/rootmoves.h"
#include "search/search.h"
#include "search/searchthread.h"

int search_threads = MIN_SEARCH_THREADS;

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

// What the helpers of a search start from, written by the calling thread
// before it wakes them and only read until they are idle again.
struct RootCopy {
  PositionState position;
  Move allowed[MAX_ROOT_MOVES];
  int allowed_count;
  int last_depth;
  int thread_count;
};
static RootCopy root;

// Each thread's published count (the calling thread's at 0) on a line of
// its own, so that the threads' stores do not fight over one cache line.
static constexpr int CACHE_LINE_BYTES = 64;
struct alignas(CACHE_LINE_BYTES) HelperCount {
  std::atomic<long long> nodes;
  // Whether the helper left its search by itself, having deepened as far
  // as it may, rather than because the search ended: written by the helper
  // before it goes idle, read after.
  bool ended_by_itself;
  // Its published count when the calling thread asked it to stop.
  long long nodes_at_stop;
};
static HelperCount helper_counts[MAX_SEARCH_THREADS];
static std::atomic<bool> helpers_stop;

// The pool: helper threads live from the first search that needs them to
// the end of the program, each with its own search state, and sleep between
// searches. A search wakes the first `job_helpers` of them; the calling
// thread waits until `busy` is back to 0.
static std::thread pool[MAX_SEARCH_THREADS];
static SearchThread* pool_states[MAX_SEARCH_THREADS];
static int pool_size;  // helpers 1 .. pool_size exist
static std::mutex pool_mutex;
static std::condition_variable pool_wake;
static std::condition_variable pool_idle;
static unsigned job_number;
static int job_helpers;
static int busy;
static bool pool_quit;
// The helpers of the current search while it runs, and of the last one,
// whose counts stay readable after it, for the search's last report.
static int helpers_running;
static int helpers_counted;
static void (*helper_start_hook)(int index);

static void PublishNodes() {
  helper_counts[this_thread.index].nodes.store(this_thread.nodes_done + nodes + qnodes, std::memory_order_relaxed);
}

static void TakeRoot() {
  RestorePosition(root.position);
  ClearRootMoves();
  for (int i = 0; i < root.allowed_count; ++i) AllowRootMove(root.allowed[i]);
}

static void RunHelper(int index) {
  TakeRoot();
  AgeMoveHistory();
  if (helper_start_hook != nullptr) helper_start_hook(index);
  this_thread.nodes_done = 0;
  nodes = 0;
  qnodes = 0;
  nodes_to_poll = DrawNodes();
  bool ended_by_itself = false;
  // The helper's own abort point: its poll jumps here, in its own thread.
  // A node pool already empty leaves it nothing to search.
  if (nodes_to_poll != 0 && setjmp(abort_point) == 0) {
    int score = 0;
    for (int depth = 1; depth <= root.last_depth && !helpers_stop.load(std::memory_order_relaxed); ++depth) {
      if (SkipsDepth(index, depth)) continue;
      score = AspirationSearch(depth, score);
      this_thread.nodes_done += nodes + qnodes;
      nodes = 0;
      qnodes = 0;
    }
    ended_by_itself = !helpers_stop.load(std::memory_order_relaxed);
  }
  helper_counts[index].ended_by_itself = ended_by_itself;
  PublishNodes();
}

// `seen`: the last search started before this thread was, which it must
// not take for a new one however late it starts to wait.
static void PoolThread(int index, unsigned seen) {
  this_thread.index = index;
  {
    std::lock_guard<std::mutex> lock(pool_mutex);
    pool_states[index] = &this_thread;
  }
  for (;;) {
    std::unique_lock<std::mutex> lock(pool_mutex);
    pool_wake.wait(lock, [&] { return pool_quit || job_number != seen; });
    if (pool_quit) return;
    seen = job_number;
    if (index > job_helpers) continue;
    lock.unlock();
    RunHelper(index);
    lock.lock();
    if (--busy == 0) pool_idle.notify_all();
  }
}

// Every helper ends with the program, before its end-of-program handlers
// release the table the helpers search with.
static void ClosePool() {
  helpers_stop.store(true, std::memory_order_relaxed);
  {
    std::unique_lock<std::mutex> lock(pool_mutex);
    pool_idle.wait(lock, [] { return busy == 0; });
    pool_quit = true;
  }
  pool_wake.notify_all();
  for (int i = 1; i <= pool_size; ++i) pool[i].join();
  pool_size = 0;
}

// Grows the pool to `helpers` threads where the system allows; the count
// it has.
static int GrowPool(int helpers) {
  if (pool_size == 0 && helpers > 0) std::atexit(ClosePool);
  while (pool_size < helpers) {
    try {
      pool[pool_size + 1] = std::thread(PoolThread, pool_size + 1, job_number);
    } catch (const std::system_error&) {
      break;
    }
    ++pool_size;
  }
  return pool_size < helpers ? pool_size : helpers;
}

static void WaitUntilIdle() {
  std::unique_lock<std::mutex> lock(pool_mutex);
  pool_idle.wait(lock, [] { return busy == 0; });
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
  int helpers = GrowPool(count - 1);
  if (helpers == 0) return;
  for (int i = 0; i < MAX_SEARCH_THREADS; ++i) helper_counts[i].nodes.store(0, std::memory_order_relaxed);
  SavePosition(&root.position);
  root.allowed_count = AllowedRootMoves(root.allowed);
  root.last_depth = last_depth;
  root.thread_count = helpers + 1;
  helpers_stop.store(false, std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> lock(pool_mutex);
    job_helpers = helpers;
    busy = helpers;
    ++job_number;
  }
  pool_wake.notify_all();
  helpers_running = helpers;
  helpers_counted = helpers;
}

void StopHelpers() {
  if (helpers_running == 0) return;
  for (int i = 1; i <= helpers_running; ++i)
    helper_counts[i].nodes_at_stop = helper_counts[i].nodes.load(std::memory_order_relaxed);
  helpers_stop.store(true, std::memory_order_relaxed);
  WaitUntilIdle();
  helpers_running = 0;
}

void WaitForHelpersToSpendTheirLots() {
  if (helpers_running == 0) return;
  WaitUntilIdle();
  for (int i = 1; i <= helpers_running; ++i)
    helper_counts[i].nodes_at_stop = helper_counts[i].nodes.load(std::memory_order_relaxed);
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

const SearchThread* HelperThreadState(int index) {
  if (index < 1 || index > pool_size) return nullptr;
  std::lock_guard<std::mutex> lock(pool_mutex);
  return pool_states[index];
}

void SetHelperStartHook(void (*hook)(int index)) { helper_start_hook = hook; }
