#include "frontend/benchcmd.h"

#include <cstdio>

#include "board/board.h"
#include "board/keys.h"
#include "board/notation.h"
#include "book/book.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "search/driver.h"
#include "search/newgame.h"
#include "search/search.h"
#include "search/ttable.h"

// The table is the same size in every run, whatever an INI file says, so
// that the count of nodes is the same; the search and its evaluation are
// those the engine plays its games with.
static constexpr int BENCH_HASH_MB = 16;
static constexpr int BENCH_DEPTH = 11;
static constexpr int BENCH_TIME_LIMIT_MS = 1000000000;
static constexpr long long MS_PER_SECOND = 1000;

// Openings, middlegames with both kings castled or not, tactics and
// endgames; the console's benchmark position is searched first.
static const char* const BENCH_POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8",
    "r2q1rk1/1b2bppp/p2ppn2/1p6/3BP3/1BN5/PPPQ1PPP/2KR3R w - - 0 13",
    "2r3k1/pp3ppp/4p3/3pP3/3P1P2/2R5/PP4PP/6K1 b - - 0 25",
    "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1",
    "8/8/4k3/3p4/3P4/4K3/8/8 w - - 0 1",
};
static constexpr int BENCH_POSITION_COUNT = sizeof BENCH_POSITIONS / sizeof BENCH_POSITIONS[0];

// The bench's evaluation when none is named: the one the engine plays with.
static constexpr int BENCH_DEFAULT_EVAL = EVAL_NNUE;

int BenchEvaluation(const char* name) { return name == nullptr ? BENCH_DEFAULT_EVAL : EvaluationNamed(name); }

static void SetUpEngine(int eval) {
  ResizeTable(BENCH_HASH_MB);
  InitMoveTables();
  InitZobrist();
  book_enabled = 0;
  search_mode = SEARCH_TOURNAMENT;
  tournament_eval = eval;
  max_depth = BENCH_DEPTH;
  time_limit_ms = BENCH_TIME_LIMIT_MS;
  time_target_ms = 0;
}

// Searches position `index` (-1: the console's benchmark position) from a
// cleared table; returns its nodes.
static long long SearchPosition(int index) {
  if (index < 0) {
    NewGame(1);
    LoadBenchPosition();
  } else {
    SetUpFEN(BENCH_POSITIONS[index], 1);
  }
  SearchBestMove(OUTPUT_SILENT);
  return nodes_before_iteration;
}

int RunBench(int eval) {
  SetUpEngine(eval);
  long long total = 0;
  uint32_t start = CurrentTimeMs();
  for (int i = -1; i < BENCH_POSITION_COUNT; ++i) {
    long long count = SearchPosition(i);
    total += count;
    std::printf("position %d: %lld nodes, best move %s\n", i + 2, count, MoveToText(pv[0][0]));
  }
  uint32_t elapsed = CurrentTimeMs() - start;
  long long per_second = total * MS_PER_SECOND / (elapsed > 0 ? elapsed : 1);
  std::printf("%lld nodes %lld nps\n", total, per_second);
  return 0;
}
