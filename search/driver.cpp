#include "search/driver.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "board/attack.h"
#include "board/board.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "book/book.h"
#include "platform/clock.h"
#include "search/search.h"

int max_depth = DEFAULT_MAX_DEPTH;
int time_limit_ms = DEFAULT_TIME_LIMIT_MS;
int search_depth_ceiling;
int search_node_ceiling;

// Iterations deeper than the per-ply tables would only repeat the last one.
static constexpr int MAX_ITERATIONS = MAX_PLY;

// Per-iteration counts, indexed by depth 1..MAX_ITERATIONS; the entry after
// the last stays zero so the ratio loops always find their end.
static int iteration_nodes[MAX_ITERATIONS + 2];
static int iteration_qnodes[MAX_ITERATIONS + 2];

static double Seconds(uint32_t from, uint32_t to) { return static_cast<uint32_t>(to - from) / 1000.0; }

static void PrintRatios(const char* label, const char* average_label, const int* counts) {
  std::printf("%s", label);
  float sum = 0.0f;
  int printed = 0;
  for (int d = 1; d <= MAX_ITERATIONS && counts[d + 1] != 0; ++d) {
    double ratio = static_cast<double>(counts[d + 1]) / counts[d];
    std::printf(" %.2f", ratio);
    sum += static_cast<float>(ratio);
    ++printed;
  }
  if (printed > 0) std::printf("  %s%.2f", average_label, sum / printed);
  std::printf("\n");
}

static void PrintStatistics(int total_nodes, int total_qnodes, double elapsed) {
  PrintRatios("Bfact: ", "AveBfact: ", iteration_nodes);
  PrintRatios("QBfact: ", "AveQBfact: ", iteration_qnodes);
  std::printf("Total ABnodes: %d, Total qnodes: %d, Total nodes: %d\n", total_nodes, total_qnodes,
              total_nodes + total_qnodes);
  // A search that takes under a millisecond is reported as taking one.
  double seconds = elapsed > 0.0 ? elapsed : 0.001;
  int per_second = static_cast<int>((static_cast<double>(total_nodes) + total_qnodes) / seconds);
  std::printf("Execution time: %.4g seconds, %.4d nodes per second\n", elapsed, per_second);
  std::printf("Max quiescent depth: %d\n\n", max_quiescent_depth);
}

static void PrintLine() {
  for (int j = 0; j < pv_length[0]; ++j) std::printf(" %s", MoveToText(pv[0][j]));
  std::printf("\n");
  std::fflush(stdout);
}

void ResetSearchState() {
  std::memset(iteration_nodes, 0, sizeof iteration_nodes);
  std::memset(iteration_qnodes, 0, sizeof iteration_qnodes);
  std::memset(pv, 0, sizeof pv);
  std::memset(history_table, 0, sizeof(int) * HISTORY_SIZE);
  ply = 0;
  nodes = 0;
  qnodes = 0;
  max_quiescent_depth = 0;
  search_aborted = 0;
}

void SearchBestMove(int output_mode) {
  ResetSearchState();

  if (setjmp(abort_point) != 0) {
    while (ply != 0) TakeBack();
    // A budget so small that the clock runs out before the first root move
    // is searched must not make a front end report that there is no move.
    if (pv[0][0].id == 0) pv[0][0] = FirstLegalMove();
    return;
  }

  int total_nodes = 0;
  int total_qnodes = 0;
  start_time = CurrentTimeMs();
  stop_time = start_time + static_cast<uint32_t>(time_limit_ms);
  uint32_t reference = start_time;

  if (hply <= BOOK_MAX_HPLY) {
    Move book = ChooseBookMove();
    reference = CurrentTimeMs();
    if (output_mode == OUTPUT_CONSOLE) std::printf("Book %4.2g\n", Seconds(start_time, reference));
    // A book file is outside input: its move bytes may name any squares,
    // flags and pieces, and making such a move would write past the board.
    if (IsGeneratedLegalMove(book)) {
      pv_length[0] = 0;
      pv[0][0] = book;
      return;
    }
  }

  if (output_mode == OUTPUT_CONSOLE)
    std::printf("ply  time    nodes   qnodes    total    score  pv\n");

  int last_depth = max_depth < MAX_ITERATIONS ? max_depth : MAX_ITERATIONS;
  if (search_depth_ceiling > 0 && last_depth > search_depth_ceiling) last_depth = search_depth_ceiling;
  for (int depth = 1; depth <= last_depth; ++depth) {
    follow_pv = 1;
    int score = AlphaBeta(depth, -INFINITE_SCORE, INFINITE_SCORE);
    uint32_t now = CurrentTimeMs();
    if (output_mode == OUTPUT_CONSOLE) {
      std::printf("%2d  %5.2g%9d%9d  %9d %5d  ", depth, Seconds(reference, now), nodes, qnodes,
                  nodes + qnodes, score);
    } else if (output_mode == OUTPUT_XBOARD) {
      double centiseconds = Seconds(start_time, CurrentTimeMs()) * 100.0;
      std::printf("%d %d %d %d", depth, score, static_cast<int>(centiseconds), nodes + qnodes);
      std::fflush(stdout);
    }
    reference = now;
    PrintLine();
    total_nodes += nodes;
    total_qnodes += qnodes;
    iteration_nodes[depth] = nodes;
    iteration_qnodes[depth] = qnodes;
    nodes = 0;
    qnodes = 0;
  }

  double elapsed = Seconds(start_time, CurrentTimeMs());
  if (output_mode == OUTPUT_CONSOLE) PrintStatistics(total_nodes, total_qnodes, elapsed);
}
