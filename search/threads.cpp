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
#include "search/limits.h"
#include "search/nodeshare.h"
#include "search/poll.h"
#include "search/history.h"
#include "search/rootmoves.h"
#include "search/tsearch.h"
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

// What each helper did in the last search: whether it left its search by
// itself, having deepened as far as it may, rather than because the search
// ended (written by the helper before it goes idle, read after), and its
// published count when the calling thread asked it to stop.
struct HelperEnd {
  bool ended_by_itself;
  long long nodes_at_stop;
};
static HelperEnd helper_ends[MAX_SEARCH_THREADS];
// Read by the helpers' loops between iterations; their polls read the
// poll module's own word to stop.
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

static void TakeRoot() {
  RestorePosition(root.position);
  ClearRootMoves();
  for (int i = 0; i < root.allowed_count; ++i) AllowRootMove(root.allowed[i]);
}

static void RunHelper(int index) {
  TakeRoot();
  AgeMoveHistory();
  ClearRootMoveNodes();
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
  helper_ends[index].ended_by_itself = ended_by_itself;
  PublishThreadNodes();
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

static void SetStop(bool stop);

// Every helper ends with the program, before its end-of-program handlers
// release the table the helpers search with.
static void ClosePool() {
  SetStop(true);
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

static void SetStop(bool stop) {
  helpers_stop.store(stop, std::memory_order_relaxed);
  SetHelpersStop(stop);
}

static void WaitUntilIdle() {
  std::unique_lock<std::mutex> lock(pool_mutex);
  pool_idle.wait(lock, [] { return busy == 0; });
}

void StartHelpers(int count, int last_depth) {
  helpers_counted = 0;
  count = ClampSearchThreads(count);
  if (count <= 1) return;
  int helpers = GrowPool(count - 1);
  if (helpers == 0) return;
  ClearPublishedNodes();
  SavePosition(&root.position);
  root.allowed_count = AllowedRootMoves(root.allowed);
  root.last_depth = last_depth;
  root.thread_count = helpers + 1;
  SetStop(false);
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

// A search that spent its node pool waits for the helpers to spend the lots
// they hold, which they do within a poll each, so that the search counts
// its limit to the node; any other end tells them to stop.
void StopHelpers() {
  if (helpers_running == 0) return;
  for (int i = 1; i <= helpers_running; ++i) helper_ends[i].nodes_at_stop = PublishedNodes(i);
  if (!NodePoolSpent()) SetStop(true);
  WaitUntilIdle();
  helpers_running = 0;
}

long long HelperNodeCount(int index) {
  return index >= 1 && index <= helpers_counted ? PublishedNodes(index) : 0;
}

bool HelperEndedByItself(int index) {
  return index >= 1 && index <= helpers_counted && helper_ends[index].ended_by_itself;
}

long long MostHelperNodesAfterStop() {
  long long most = 0;
  for (int i = 1; i <= helpers_counted; ++i) {
    long long after = PublishedNodes(i) - helper_ends[i].nodes_at_stop;
    if (after > most) most = after;
  }
  return most;
}

long long HelperNodes() {
  long long sum = 0;
  for (int i = 1; i <= helpers_counted; ++i) sum += PublishedNodes(i);
  return sum;
}

const SearchThread* HelperThreadState(int index) {
  if (index < 1 || index > pool_size) return nullptr;
  std::lock_guard<std::mutex> lock(pool_mutex);
  return pool_states[index];
}

void SetHelperStartHook(void (*hook)(int index)) { helper_start_hook = hook; }
