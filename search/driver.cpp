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
#include "platform/uciinput.h"
#include "search/deeptable.h"
#include "search/nodeshare.h"
#include "search/report.h"
#include "search/rootmoves.h"
#include "search/search.h"
#include "search/strength.h"
#include "search/threads.h"
#include "search/tsearch.h"
#include "search/ttable.h"

int search_score;

// Iterations deeper than the search's ply ceiling would only repeat the
// last one.
static constexpr int CLASSIC_MAX_ITERATIONS = CLASSIC_MAX_PLY;
// The tournament search extends checks, so its lines reach past the
// iteration's depth: it stops deepening a little earlier.
static constexpr int TOURNAMENT_MAX_ITERATIONS = MAX_PLY - 4;
// An iteration takes about as long as all before it together, and more:
// past this share of the aim, the next one would likely overrun it.
static constexpr double NEXT_ITERATION_SHARE = 0.5;
static int iteration_depth;

// A reported line of play, kept for the lines searched after it in the same
// iteration, for the next iteration, and for the last report of the call.
struct Line {
  Move moves[MAX_PLY];
  int length;
  int score;
  int depth;
};
static Line lines[MAX_MULTIPV + 1];        // this iteration's, numbered from 1
static Line earlier_lines[MAX_MULTIPV + 1];  // the iteration before
static int line_in_progress;               // 0 outside a search of several lines
static Line last_best;                     // the best line last reported (depth 0: none)
// The lines each iteration searches, and whether one has finished them all,
// so that earlier_lines holds a whole iteration.
static int line_count;
static int lines_finished;

static void SaveLine(Line* line, int score, int depth) {
  line->length = pv_length[0];
  for (int j = 0; j < pv_length[0]; ++j) line->moves[j] = pv[0][j];
  line->score = score;
  line->depth = depth;
}

static void LoadLine(const Line& line) {
  for (int j = 0; j < line.length; ++j) pv[0][j] = line.moves[j];
  pv_length[0] = line.length;
}

// Per-iteration counts, indexed by depth 1..MAX_PLY; the entry after
// the last stays zero so the ratio loops always find their end.
static int iteration_nodes[MAX_PLY + 2];
static int iteration_qnodes[MAX_PLY + 2];

// Every node of the call so far, the helper threads' included.
static long long NodesSoFar() { return nodes_before_iteration + nodes + qnodes + HelperNodes(); }
// The helpers' nodes that a report has already counted, for the xboard
// line, which counts the nodes since the last one.
static long long helper_nodes_reported;

static int Seldepth(int depth) { return max_quiescent_depth > depth ? max_quiescent_depth : depth; }

// The last line of a search that was cut short: the best line last
// reported, or, when the cut iteration found a better move, its line so
// far, without a score, which that iteration did not finish.
static void PrintFinalUciLine() {
  long long node_count = NodesSoFar();
  uint32_t elapsed = CurrentTimeMs() - start_time;
  if (last_best.depth > 0 && last_best.length > 0 && last_best.moves[0].id == pv[0][0].id) {
    LoadLine(last_best);
    std::printf("info depth %d seldepth %d ", last_best.depth, Seldepth(last_best.depth));
    if (multipv_lines > 1) std::printf("multipv 1 ");
    PrintUciScore(last_best.score);
  } else {
    if (pv_length[0] == 0 || pv[0][0].id == 0) pv_length[0] = pv[0][0].id != 0 ? 1 : 0;
    std::printf("info depth %d seldepth %d", iteration_depth, Seldepth(iteration_depth));
    if (multipv_lines > 1) std::printf(" multipv 1");
  }
  PrintUciCounts(node_count, elapsed);
}

// What the finished iterations of one call add up to, and the clock
// reading of the last report.
struct Totals {
  uint32_t reference;
  int nodes;
  int qnodes;
};

// The line of a finished iteration, and its counts into the totals.
static void ReportIteration(int output_mode, int depth, int score, Totals* totals, int multipv = 0) {
  uint32_t now = CurrentTimeMs();
  long long helper_nodes = HelperNodes();
  if (output_mode == OUTPUT_CONSOLE) {
    std::printf("%2d  %5.2g%9d%9d  %9d %5d  ", depth, Seconds(totals->reference, now), nodes, qnodes,
                nodes + qnodes, score);
  } else if (output_mode == OUTPUT_XBOARD) {
    PrintXboardCounts(depth, score, nodes + qnodes + helper_nodes - helper_nodes_reported);
  }
  totals->reference = now;
  if (output_mode == OUTPUT_UCI)
    PrintUciIteration(depth, Seldepth(depth), multipv, score, nodes_before_iteration + nodes + qnodes + helper_nodes,
                      CurrentTimeMs() - start_time);
  else if (output_mode != OUTPUT_SILENT)
    PrintLine();
  helper_nodes_reported = helper_nodes;
  totals->nodes += nodes;
  totals->qnodes += qnodes;
  nodes_before_iteration += nodes + qnodes;
  iteration_nodes[depth] += nodes;
  iteration_qnodes[depth] += qnodes;
  if (multipv <= 1) {
    SaveLine(&last_best, score, depth);
    search_score = score;
  }
  nodes = 0;
  qnodes = 0;
}

// The aim is stretched while the search doubts its best move and shrunk
// once it hardly does; the limit stays where the clock put it. A level's
// time is left as it was measured.
static bool TimeForAnotherIteration(int depth) {
  if (time_target_ms <= 0 || search_pondering) return true;
  uint32_t elapsed = CurrentTimeMs() - clock_start_time;
  double scale = StrengthActive() ? 1.0 : AimScaleByNodeShare(pv[0][0], depth);
  return elapsed < NEXT_ITERATION_SHARE * time_target_ms * scale;
}

static bool MateFound(int score) {
  return mate_search_moves > 0 && score >= MATE_SCORE - (2 * mate_search_moves - 1);
}

// One iteration of either search from the root, `previous` the score of
// the same line one iteration before.
static int SearchRoot(int depth, int previous) {
  StartRootMoves(depth);
  if (search_mode == SEARCH_TOURNAMENT) return AspirationSearch(depth, previous);
  follow_pv = 1;
  return AlphaBeta(depth, -INFINITE_SCORE, INFINITE_SCORE);
}

// A line searched later without the earlier lines' moves can still score
// above them (the search prunes, and the table remembers): the lines are
// ranked by score, the best first, keeping the search's order among equals.
static void RankLines(int count) {
  for (int k = 2; k <= count; ++k) {
    Line moving = lines[k];
    int j = k - 1;
    for (; j >= 1 && lines[j].score < moving.score; --j) lines[j + 1] = lines[j];
    lines[j + 1] = moving;
  }
}

// The best of the lines an interrupted iteration has finished, the first
// `finished` of them, into pv[0].
static void LoadBestFinishedLine(int finished) {
  int best = 1;
  for (int k = 2; k <= finished; ++k)
    if (lines[k].score > lines[best].score) best = k;
  LoadLine(lines[best]);
}

// An iteration of several lines: each searches the root without the moves
// of the lines before it; they are reported once all are done, best first.
// pv[0] ends as the best line.
static int SearchLines(int output_mode, int depth, int count, Totals* totals) {
  for (int k = 1; k <= count; ++k) {
    line_in_progress = k;
    LoadLine(depth > 1 ? earlier_lines[k] : lines[0]);
    int score = SearchRoot(depth, depth > 1 ? earlier_lines[k].score : 0);
    SaveLine(&lines[k], score, depth);
    if (lines[k].length > 0) ExcludeRootMove(lines[k].moves[0]);
  }
  line_in_progress = 0;
  ClearExcludedRootMoves();
  RankLines(count);
  for (int k = 1; k <= count; ++k) {
    LoadLine(lines[k]);
    // A level's extra candidates are its own business; one line asked for
    // is reported as one line.
    int shown_mode = k <= multipv_lines ? output_mode : OUTPUT_SILENT;
    ReportIteration(shown_mode, depth, lines[k].score, totals, multipv_lines > 1 || k > 1 ? k : 0);
  }
  for (int k = 1; k <= count; ++k) earlier_lines[k] = lines[k];
  lines_finished = 1;
  LoadLine(lines[1]);
  return lines[1].score;
}

// The threads of a search: the tournament search's setting, except that a
// level plays alone (its node budgets were measured on one thread).
static int ThreadsForSearch() {
  int threads = search_mode == SEARCH_TOURNAMENT && !StrengthActive() ? search_threads : 1;
  if (search_thread_ceiling > 0 && threads > search_thread_ceiling) threads = search_thread_ceiling;
  return threads;
}

// Helpers deepen for as long as the calling thread searches, past its own
// last depth: a depth limit is the caller's, and a helper that stopped at
// it would leave its core idle while the caller finishes that depth.
static int HelpersLastDepth(int last_depth) {
  if (search_mode != SEARCH_TOURNAMENT) return last_depth;
  int deepest = TOURNAMENT_MAX_ITERATIONS;
  if (search_depth_ceiling > 0 && deepest > search_depth_ceiling) deepest = search_depth_ceiling;
  return deepest > last_depth ? deepest : last_depth;
}

static void Deepen(int output_mode, int last_depth, Totals* totals) {
  if (search_mode == SEARCH_TOURNAMENT) {
    if (last_depth > TOURNAMENT_MAX_ITERATIONS) last_depth = TOURNAMENT_MAX_ITERATIONS;
    PrepareTournamentSearch();
  } else if (last_depth > CLASSIC_MAX_ITERATIONS) {
    last_depth = CLASSIC_MAX_ITERATIONS;
  }
  int threads = ThreadsForSearch();
  FillNodePool(threads);
  nodes_to_poll = DrawNodes();
  StartHelpers(threads, HelpersLastDepth(last_depth));
  int wanted = multipv_lines > StrengthCandidateLines() ? multipv_lines : StrengthCandidateLines();
  line_count = 1;
  if (wanted > 1) {
    line_count = CountRootMoves();
    if (line_count > wanted) line_count = wanted;
  }
  long long budget = StrengthNodeBudget();
  int score = 0;
  for (int depth = 1; depth <= last_depth; ++depth) {
    iteration_depth = depth;
    if (line_count > 1) {
      score = SearchLines(output_mode, depth, line_count, totals);
    } else {
      score = SearchRoot(depth, score);
      ReportIteration(output_mode, depth, score, totals);
    }
    if (MateFound(score)) break;
    if (search_mode == SEARCH_TOURNAMENT && !TimeForAnotherIteration(depth)) break;
    if (budget > 0 && nodes_before_iteration >= NEXT_ITERATION_SHARE * budget) break;
  }
  StopHelpers();
}

// A level plays one of the candidates of the last iteration it finished;
// the interface is shown the line of the move played last.
static void PlayLevelsChoice(int output_mode) {
  if (!StrengthActive() || !lines_finished || line_count < 2) return;
  int scores[MAX_MULTIPV];
  for (int k = 1; k <= line_count; ++k) scores[k - 1] = earlier_lines[k].score;
  const Line& chosen = earlier_lines[ChooseStrengthCandidate(scores, line_count) + 1];
  if (chosen.length == 0 || chosen.moves[0].id == pv[0][0].id) return;
  LoadLine(chosen);
  SaveLine(&last_best, chosen.score, chosen.depth);
  search_score = chosen.score;
  if (output_mode == OUTPUT_UCI) {
    PrintUciIteration(chosen.depth, Seldepth(chosen.depth), multipv_lines > 1 ? 1 : 0, chosen.score, NodesSoFar(),
                      CurrentTimeMs() - start_time);
  } else if (output_mode == OUTPUT_XBOARD) {
    PrintXboardCounts(chosen.depth, chosen.score, NodesSoFar());
    PrintLine();
  }
}

// A level's budget of nodes holds beside any limit the interface set.
static long long limit_before_level;

static void ApplyLevelBudget() {
  limit_before_level = search_node_limit;
  long long budget = StrengthNodeBudget();
  if (budget > 0 && (search_node_limit == 0 || budget < search_node_limit)) search_node_limit = budget;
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
  nodes_to_poll = NO_LIMIT_POLL_DISTANCE;
  nodes_before_iteration = 0;
  line_in_progress = 0;
  last_best.depth = 0;
  last_best.length = 0;
  lines[0].length = 0;
  iteration_depth = 0;
  ResetRootMoveReports();
  search_score = 0;
  line_count = 1;
  lines_finished = 0;
  helper_nodes_reported = 0;
}

void SearchFor(const SearchRequest& request) {
  int own_book = book_enabled;
  if (request.analysis) book_enabled = 0;
  strength_suspended = request.analysis || request.full_strength ? 1 : 0;
  search_pondering = request.pondering ? 1 : 0;
  report_root_moves = request.report_root_moves ? 1 : 0;
  mate_search_moves = request.mate_moves;
  search_node_limit = request.node_limit;
  uci_input_polling = request.input_polling;
  if (request.input_polling != nullptr) {
    BeginUciSearch();
    if (request.keep_waiting_lines) KeepWaitingLines();
  }
  SearchBestMove(request.output_mode);
  while (request.input_polling != nullptr && (request.wait_for_stop || search_pondering)) {
    int event = WaitForUciEvent();
    if (event == UCI_STOP) break;
    if (event == UCI_PONDERHIT && search_pondering) break;
  }
  if (request.input_polling != nullptr) EndUciSearch();
  uci_input_polling = nullptr;
  report_root_moves = 0;
  search_pondering = 0;
  mate_search_moves = 0;
  search_node_limit = 0;
  strength_suspended = 0;
  book_enabled = own_book;
  ply = 0;
}

void SearchBestMove(int output_mode) {
  ResetSearchState();

  if (setjmp(abort_point) != 0) {
    StopHelpers();
    UnwindSearch();
    // An iteration cut among its lines keeps the best line it finished.
    if (line_in_progress > 1) LoadBestFinishedLine(line_in_progress - 1);
    line_in_progress = 0;
    ClearExcludedRootMoves();
    // A budget so small that the clock runs out before the first root move
    // is searched must not make a front end report that there is no move.
    if (pv[0][0].id == 0) {
      pv[0][0] = FirstRootMove();
      pv_length[0] = 0;
    }
    search_node_limit = limit_before_level;
    if (output_mode == OUTPUT_UCI) PrintFinalUciLine();
    PlayLevelsChoice(output_mode);
    return;
  }

  start_time = CurrentTimeMs();
  clock_start_time = start_time;
  stop_time = start_time + static_cast<uint32_t>(time_limit_ms);
  uint32_t reference = start_time;

  // Moves named by the interface may not include the book's.
  if (hply <= BOOK_MAX_HPLY && !root_filter_on) {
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

  int last_depth = max_depth < MAX_PLY ? max_depth : MAX_PLY;
  if (search_depth_ceiling > 0 && last_depth > search_depth_ceiling) last_depth = search_depth_ceiling;
  Totals totals = {reference, 0, 0};
  ApplyLevelBudget();
  Deepen(output_mode, last_depth, &totals);
  PlayLevelsChoice(output_mode);
  search_node_limit = limit_before_level;

  double elapsed = Seconds(start_time, CurrentTimeMs());
  if (output_mode == OUTPUT_CONSOLE) PrintStatistics(iteration_nodes, iteration_qnodes, totals.nodes, totals.qnodes, elapsed);
}
