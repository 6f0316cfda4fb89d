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
#include "search/tsearch.h"

int max_depth = DEFAULT_MAX_DEPTH;
int time_limit_ms = DEFAULT_TIME_LIMIT_MS;
int time_target_ms;
int search_depth_ceiling;
int search_node_ceiling;
long long search_node_limit;
long long nodes_before_iteration;
int search_score;

// Iterations deeper than the per-ply tables would only repeat the last one.
static constexpr int MAX_ITERATIONS = MAX_PLY;
// The tournament search extends checks, so its lines reach past the
// iteration's depth: it stops deepening a little earlier.
static constexpr int TOURNAMENT_MAX_ITERATIONS = MAX_PLY - 4;
// Its iterations after the first few start with a window this wide around
// the last score, widened by this factor on each failure.
static constexpr int ASPIRATION_FIRST_DEPTH = 5;
static constexpr int ASPIRATION_WINDOW = 30;
static constexpr int ASPIRATION_GROWTH = 2;
// An iteration takes about as long as all before it together, and more:
// past this share of the aim, the next one would likely overrun it.
static constexpr double NEXT_ITERATION_SHARE = 0.5;
// Scores count a pawn as 80 points; UCI reports hundredths of a pawn.
static constexpr int PAWN_POINTS = 80;
static constexpr int CENTIPAWNS_PER_PAWN = 100;
static constexpr long long MS_PER_SECOND = 1000;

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

// Mate scores are ply - MATE_SCORE for the side mated at that ply, within
// the search's plies of the mate bound.
static bool IsMateScore(int score) { return score >= MATE_SCORE - MAX_PLY || score <= MAX_PLY - MATE_SCORE; }

void PrintUciIteration(int depth, int seldepth, int score, long long node_count, uint32_t elapsed_ms) {
  std::printf("info depth %d seldepth %d ", depth, seldepth);
  if (IsMateScore(score)) {
    // Mate at ply p is in (p + 1) / 2 of the winner's moves; the loser
    // counts the moves it has left, negated.
    int mate_ply = score > 0 ? MATE_SCORE - score : MATE_SCORE + score;
    std::printf("score mate %d", score > 0 ? (mate_ply + 1) / 2 : -(mate_ply / 2));
  } else {
    std::printf("score cp %d", score * CENTIPAWNS_PER_PAWN / PAWN_POINTS);
  }
  long long per_second = node_count * MS_PER_SECOND / (elapsed_ms > 0 ? elapsed_ms : 1);
  std::printf(" nodes %lld nps %lld time %u", node_count, per_second, elapsed_ms);
  if (pv_length[0] > 0) std::printf(" pv");
  PrintLine();
}

void PrintUciBookMove(Move move) {
  std::printf("info string book move %s\n", MoveToText(move));
  std::fflush(stdout);
}

// What the finished iterations of one call add up to, and the clock
// reading of the last report.
struct Totals {
  uint32_t reference;
  int nodes;
  int qnodes;
};

// The line of a finished iteration, and its counts into the totals.
static void ReportIteration(int output_mode, int depth, int score, Totals* totals) {
  uint32_t now = CurrentTimeMs();
  if (output_mode == OUTPUT_CONSOLE) {
    std::printf("%2d  %5.2g%9d%9d  %9d %5d  ", depth, Seconds(totals->reference, now), nodes, qnodes,
                nodes + qnodes, score);
  } else if (output_mode == OUTPUT_XBOARD) {
    double centiseconds = Seconds(start_time, CurrentTimeMs()) * 100.0;
    std::printf("%d %d %d %d", depth, score, static_cast<int>(centiseconds), nodes + qnodes);
    std::fflush(stdout);
  }
  totals->reference = now;
  if (output_mode == OUTPUT_UCI)
    PrintUciIteration(depth, max_quiescent_depth > depth ? max_quiescent_depth : depth, score,
                      nodes_before_iteration + nodes + qnodes, CurrentTimeMs() - start_time);
  else
    PrintLine();
  totals->nodes += nodes;
  totals->qnodes += qnodes;
  nodes_before_iteration += nodes + qnodes;
  iteration_nodes[depth] = nodes;
  iteration_qnodes[depth] = qnodes;
  nodes = 0;
  qnodes = 0;
}

// One iteration of the tournament search: a narrow window around the last
// score first, widened on the side where the score fell out.
static int AspirationSearch(int depth, int last_score) {
  if (depth < ASPIRATION_FIRST_DEPTH) return TournamentRoot(depth, -INFINITE_SCORE, INFINITE_SCORE);
  int window = ASPIRATION_WINDOW;
  int alpha = last_score - window;
  int beta = last_score + window;
  for (;;) {
    if (alpha < -INFINITE_SCORE) alpha = -INFINITE_SCORE;
    if (beta > INFINITE_SCORE) beta = INFINITE_SCORE;
    int score = TournamentRoot(depth, alpha, beta);
    window *= ASPIRATION_GROWTH;
    if (score <= alpha && alpha > -INFINITE_SCORE) {
      alpha = score - window;
    } else if (score >= beta && beta < INFINITE_SCORE) {
      beta = score + window;
    } else {
      return score;
    }
  }
}

static bool TimeForAnotherIteration() {
  if (time_target_ms <= 0) return true;
  uint32_t elapsed = CurrentTimeMs() - start_time;
  return elapsed < NEXT_ITERATION_SHARE * time_target_ms;
}

static void DeepenTournament(int output_mode, int last_depth, Totals* totals) {
  if (last_depth > TOURNAMENT_MAX_ITERATIONS) last_depth = TOURNAMENT_MAX_ITERATIONS;
  PrepareTournamentSearch();
  int score = 0;
  for (int depth = 1; depth <= last_depth; ++depth) {
    score = AspirationSearch(depth, score);
    search_score = score;
    ReportIteration(output_mode, depth, score, totals);
    if (!TimeForAnotherIteration()) break;
  }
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
  nodes_before_iteration = 0;
  search_score = 0;
}

void SearchBestMove(int output_mode) {
  ResetSearchState();

  if (setjmp(abort_point) != 0) {
    UnwindSearch();
    // A budget so small that the clock runs out before the first root move
    // is searched must not make a front end report that there is no move.
    if (pv[0][0].id == 0) pv[0][0] = FirstLegalMove();
    return;
  }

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
      if (output_mode == OUTPUT_UCI) PrintUciBookMove(book);
      return;
    }
  }

  if (output_mode == OUTPUT_CONSOLE)
    std::printf("ply  time    nodes   qnodes    total    score  pv\n");

  int last_depth = max_depth < MAX_ITERATIONS ? max_depth : MAX_ITERATIONS;
  if (search_depth_ceiling > 0 && last_depth > search_depth_ceiling) last_depth = search_depth_ceiling;
  Totals totals = {reference, 0, 0};
  if (search_mode == SEARCH_TOURNAMENT) {
    DeepenTournament(output_mode, last_depth, &totals);
  } else {
    for (int depth = 1; depth <= last_depth; ++depth) {
      follow_pv = 1;
      int score = AlphaBeta(depth, -INFINITE_SCORE, INFINITE_SCORE);
      search_score = score;
      ReportIteration(output_mode, depth, score, &totals);
    }
  }

  double elapsed = Seconds(start_time, CurrentTimeMs());
  if (output_mode == OUTPUT_CONSOLE) PrintStatistics(totals.nodes, totals.qnodes, elapsed);
}
