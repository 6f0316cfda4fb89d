#include "search/report.h"

#include <cstdio>

#include "board/board.h"
#include "board/notation.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "search/deeptable.h"
#include "search/poll.h"
#include "search/score.h"
#include "search/ttable.h"

// Scores count a pawn as 80 points; UCI reports hundredths of a pawn.
static constexpr int PAWN_POINTS = 80;
static constexpr int CENTIPAWNS_PER_PAWN = 100;
static constexpr long long MS_PER_SECOND = 1000;
// The current root move is named only in searches longer than this, and
// no more often.
static constexpr uint32_t CURRMOVE_INTERVAL_MS = 1000;

static int root_moves_depth;
static int root_move_number;
static uint32_t last_currmove_time;

void StartRootMoves(int depth) {
  root_moves_depth = depth;
  root_move_number = 0;
}

void ResetRootMoveReports() {
  root_moves_depth = 0;
  root_move_number = 0;
  last_currmove_time = 0;
}

void NoteRootMove(Move move) {
  ++root_move_number;
  uint32_t now = CurrentTimeMs();
  if (now - start_time < CURRMOVE_INTERVAL_MS || now - last_currmove_time < CURRMOVE_INTERVAL_MS) return;
  last_currmove_time = now;
  std::printf("info depth %d currmove %s currmovenumber %d\n", root_moves_depth, MoveToText(move), root_move_number);
  std::fflush(stdout);
}

double Seconds(uint32_t from, uint32_t to) { return static_cast<uint32_t>(to - from) / 1000.0; }

static void PrintRatios(const char* label, const char* average_label, const int* counts) {
  std::printf("%s", label);
  float sum = 0.0f;
  int printed = 0;
  for (int d = 1; d <= MAX_PLY && counts[d + 1] != 0; ++d) {
    double ratio = static_cast<double>(counts[d + 1]) / counts[d];
    std::printf(" %.2f", ratio);
    sum += static_cast<float>(ratio);
    ++printed;
  }
  if (printed > 0) std::printf("  %s%.2f", average_label, sum / printed);
  std::printf("\n");
}

void PrintStatistics(const int* iteration_nodes, const int* iteration_qnodes, int total_nodes, int total_qnodes,
                     double elapsed) {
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

void PrintLine() {
  for (int j = 0; j < pv_length[0]; ++j) std::printf(" %s", MoveToText(pv[0][j]));
  std::printf("\n");
  std::fflush(stdout);
}

void PrintUciScore(int score) {
  if (IsMateScore(score)) {
    std::printf("score mate %d", MateInMoves(score));
  } else {
    std::printf("score cp %d", score * CENTIPAWNS_PER_PAWN / PAWN_POINTS);
  }
}

void PrintUciCounts(long long node_count, uint32_t elapsed_ms) {
  long long per_second = node_count * MS_PER_SECOND / (elapsed_ms > 0 ? elapsed_ms : 1);
  std::printf(" nodes %lld nps %lld time %u hashfull %d", node_count, per_second, elapsed_ms, HashFullPermille());
  if (pv_length[0] > 0) std::printf(" pv");
  PrintLine();
}

void PrintUciIteration(int depth, int seldepth, int multipv, int score, long long node_count, uint32_t elapsed_ms) {
  std::printf("info depth %d seldepth %d ", depth, seldepth);
  if (multipv > 0) std::printf("multipv %d ", multipv);
  PrintUciScore(score);
  PrintUciCounts(node_count, elapsed_ms);
}

int HashFullPermille() {
  return search_mode == SEARCH_TOURNAMENT ? DeepPermilleInUse() : TablePermilleInUse(hply);
}

void PrintUciBookMove(Move move) {
  std::printf("info string book move %s\n", MoveToText(move));
  std::fflush(stdout);
}

// xboard's form of a score: centipawns, and a mate as 100000 + N (mate in
// N moves) or -100000 - N (mated in N). The classical search keeps its own
// points, which its reference transcripts show.
static constexpr int XBOARD_MATE = 100000;

static int XboardScore(int score) {
  if (search_mode != SEARCH_TOURNAMENT) return score;
  if (!IsMateScore(score)) return score * CENTIPAWNS_PER_PAWN / PAWN_POINTS;
  return score > 0 ? XBOARD_MATE + MateInMoves(score) : -XBOARD_MATE + MateInMoves(score);
}

// The numbers of an xboard thinking line, before its line of play.
void PrintXboardCounts(int depth, int score, long long node_count) {
  double centiseconds = Seconds(start_time, CurrentTimeMs()) * 100.0;
  std::printf("%d %d %d %lld", depth, XboardScore(score), static_cast<int>(centiseconds), node_count);
}
