// Micro-benchmarks of the hot functions and of fixed-depth searches.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "board/attack.h"
#include "board/board.h"
#include "board/keys.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "eval/eval.h"
#include "platform/clock.h"
#include "search/driver.h"
#include "search/newgame.h"
#include "search/search.h"
#include "search/ttable.h"

// The benchmark argument indexes this list, so Arg(2) picks the rook ending; -1 stands for the
// bench position instead.
static const char* const positions[] = {
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
};

// Every benchmark calls this first. The tables are built once per process, on the first call,
// while the position is set up anew each time, so no benchmark inherits another's board.
static void Setup(int index) {
  static bool ready = false;
  if (!ready) {
    tt_size_mb = 16;
    AllocateTable();
    InitMoveTables();
    InitZobrist();
    ready = true;
  }
  if (index < 0) {
    LoadBenchPosition();
    return;
  }
  // From the text itself: a file would be shared by two runs at once.
  SetUpFEN(positions[index], 1);
}

static void BM_GenerateMoves(benchmark::State& state) {
  Setup(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Generation files its moves under the current ply, and the result is read back from ply 0's
    // entry.
    ply = 0;
    GenerateMoves();
    benchmark::DoNotOptimize(ply_end[0]);
  }
}
BENCHMARK(BM_GenerateMoves)->Arg(-1)->Arg(0)->Arg(1)->Arg(2);

// MakeMove is the variant that recomputes the whole key after each accepted move, so this time
// includes ComputeKey, which MakeSearchMove skips in unchecked builds. A refused move has already
// restored the board, hence TakeBack only after a 1.
static void BM_MakeTakeBack(benchmark::State& state) {
  Setup(static_cast<int>(state.range(0)));
  ply = 0;
  GenerateMoves();
  int first = ply_first[0];
  int count = ply_end[0] - first;
  for (auto _ : state) {
    for (int i = 0; i < count; ++i)
      if (MakeMove(move_list[first + i].move)) TakeBack();
  }
  // Refused moves count as items too: the rate is per generated move, not per legal one.
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_MakeTakeBack)->Arg(-1)->Arg(1);

// The legality test that perft's last ply uses instead of make.
static void BM_IsLegalWithoutMaking(benchmark::State& state) {
  Setup(static_cast<int>(state.range(0)));
  ply = 0;
  GenerateMoves();
  int first = ply_first[0];
  int count = ply_end[0] - first;
  for (auto _ : state)
    for (int i = 0; i < count; ++i) benchmark::DoNotOptimize(IsLegalWithoutMaking(move_list[first + i].move));
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_IsLegalWithoutMaking)->Arg(-1)->Arg(1);

static void BM_GenerateCaptures(benchmark::State& state) {
  Setup(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ply = 0;
    GenerateCaptures();
    benchmark::DoNotOptimize(ply_end[0]);
  }
}
BENCHMARK(BM_GenerateCaptures)->Arg(-1)->Arg(1);

// The attack test make and the evaluation use, on the piece sets.
static void BM_SquareAttacked(benchmark::State& state) {
  Setup(static_cast<int>(state.range(0)));
  for (auto _ : state)
    for (int s = 0; s < SQUARE_COUNT; ++s) benchmark::DoNotOptimize(SquareAttacked(s, BLACK));
  // One iteration asks about all 64 squares, so the item rate is per single attack test.
  state.SetItemsProcessed(state.iterations() * SQUARE_COUNT);
}
BENCHMARK(BM_SquareAttacked)->Arg(-1)->Arg(1);

static void BM_ComputeKey(benchmark::State& state) {
  Setup(-1);
  for (auto _ : state) benchmark::DoNotOptimize(ComputeKey());
}
BENCHMARK(BM_ComputeKey);

static void BM_Evaluate(benchmark::State& state) {
  Setup(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(Evaluate());
}
BENCHMARK(BM_Evaluate)->Arg(-1)->Arg(1)->Arg(2);

// A fixed-depth search from a cleared table; reports nodes per second.
static void BM_Search(benchmark::State& state) {
  int index = static_cast<int>(state.range(0));
  int depth = static_cast<int>(state.range(1));
  long long total = 0;
  for (auto _ : state) {
    // Set-up and clearing sit inside the timed loop: each iteration must start from the same
    // position and an empty table, or later ones would reuse earlier results.
    Setup(index);
    ClearTable();
    ResetSearchState();
    start_time = CurrentTimeMs();
    // The limit lies a billion clock units ahead, so depth ends the search, not time.
    stop_time = start_time + 1000000000u;
    // Depths run upwards without clearing the table between them, so a depth of 5 means five
    // searches, each able to use the entries of those before.
    for (int d = 1; d <= depth; ++d) {
      ply = 0;
      nodes = qnodes = 0;
      follow_pv = 1;
      benchmark::DoNotOptimize(AlphaBeta(d, -INFINITE_SCORE, INFINITE_SCORE));
      // The counters restart at each depth, so they are summed here over all depths and
      // iterations.
      total += nodes + qnodes;
    }
  }
  state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}
// Each pair is position index, then depth.
BENCHMARK(BM_Search)->Args({-1, 5})->Args({0, 5})->Args({1, 5})->Args({2, 6})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
