#include "search/poll.h"

#include <atomic>

#include "platform/clock.h"
#include "platform/uciinput.h"
#include "search/limits.h"
#include "search/searchthread.h"

constinit thread_local Move pv[MAX_PLY][MAX_PLY] = {};
constinit thread_local int pv_length[MAX_PLY] = {};
constinit thread_local int follow_pv;
constinit thread_local int nodes;
constinit thread_local int qnodes;
constinit thread_local int max_quiescent_depth;
constinit thread_local int nodes_to_poll = NO_LIMIT_POLL_DISTANCE;

uint32_t start_time;
uint32_t stop_time;
uint32_t clock_start_time;
constinit thread_local int search_aborted;
constinit thread_local std::jmp_buf abort_point = {};

// Each thread's published count (the calling thread's at 0) on a line of
// its own, so that the threads' stores do not fight over one cache line.
static constexpr int CACHE_LINE_BYTES = 64;
struct alignas(CACHE_LINE_BYTES) PublishedCount {
  std::atomic<long long> nodes;
};
static PublishedCount published[MAX_SEARCH_THREADS];
static std::atomic<bool> helpers_stop;

void PublishThreadNodes() {
  published[this_thread.index].nodes.store(this_thread.nodes_done + nodes + qnodes, std::memory_order_relaxed);
}

long long PublishedNodes(int index) { return published[index].nodes.load(std::memory_order_relaxed); }

void ClearPublishedNodes() {
  for (PublishedCount& count : published) count.nodes.store(0, std::memory_order_relaxed);
}

void SetHelpersStop(bool stop) { helpers_stop.store(stop, std::memory_order_relaxed); }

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

bool NodePoolSpent() { return search_node_limit > 0 && node_pool.load(std::memory_order_relaxed) <= 0; }

void StartPonderedClock() {
  if (!search_pondering) return;
  search_pondering = 0;
  clock_start_time = CurrentTimeMs();
  stop_time = clock_start_time + static_cast<uint32_t>(time_limit_ms);
}

// A helper reads neither the input nor the clock: the thread that called
// the search stops it, or the node pool runs dry.
static void PollHelper() {
  PublishThreadNodes();
  if (helpers_stop.load(std::memory_order_relaxed)) std::longjmp(abort_point, 1);
  if (nodes_to_poll == 0) {
    nodes_to_poll = DrawNodes();
    if (nodes_to_poll == 0) std::longjmp(abort_point, 1);
  }
}

// Compares elapsed time with the budget rather than the reading with
// stop_time, so a search that starts just before the clock wraps neither
// stops at once nor runs for ever. Under the UCI loop the poll reads the
// input too: a "stop" ends the search the way the clock does.
// A search that ponders has no time limit until "ponderhit" starts its clock.
void CheckTime() {
  if (this_thread.index != 0) {
    PollHelper();
    return;
  }
  bool stop_asked = false;
  if (uci_input_polling) {
    int event = PollUciInput();
    if (event == UCI_PONDERHIT) StartPonderedClock();
    stop_asked = event == UCI_STOP;
  }
  uint32_t elapsed = CurrentTimeMs() - start_time;
  bool out_of_time = !search_pondering && elapsed >= stop_time - start_time;
  bool out_of_nodes = search_node_ceiling > 0 && nodes + qnodes >= search_node_ceiling;
  bool past_node_limit = false;
  if (nodes_to_poll == 0) {
    nodes_to_poll = DrawNodes();
    past_node_limit = nodes_to_poll == 0;
  }
  if (out_of_time || out_of_nodes || past_node_limit || stop_asked) {
    search_aborted = 1;
    std::longjmp(abort_point, 1);
  }
}
