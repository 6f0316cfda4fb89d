// How deep each search gets in a fixed time on the benchmark position:
//
//   varnholt_depth classic|tournament [milliseconds]
//
// prints the search's thinking lines (depth, score, centiseconds, nodes,
// line), so the last line's first number is the depth it finished. The
// table is the shipped INI file's 64 MB.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "board/keys.h"
#include "board/notation.h"
#include "search/driver.h"
#include "search/newgame.h"
#include "search/ttable.h"

static constexpr int TABLE_MB = 64;
static constexpr int DEFAULT_MS = 1000;
static constexpr int DEPTH_UNBOUNDED = 10000;

int main(int argc, char** argv) {
  if (argc < 2 || (std::strcmp(argv[1], "classic") != 0 && std::strcmp(argv[1], "tournament") != 0)) {
    std::fprintf(stderr, "usage: varnholt_depth classic|tournament [milliseconds]\n");
    return 2;
  }
  search_mode = std::strcmp(argv[1], "tournament") == 0 ? SEARCH_TOURNAMENT : SEARCH_CLASSIC;
  int ms = argc > 2 ? std::atoi(argv[2]) : DEFAULT_MS;
  tt_size_mb = TABLE_MB;
  AllocateTable();
  InitMoveTables();
  InitZobrist();
  NewGame(1);
  LoadBenchPosition();
  max_depth = DEPTH_UNBOUNDED;
  time_limit_ms = ms > 0 ? ms : DEFAULT_MS;
  time_target_ms = 0;
  SearchBestMove(OUTPUT_XBOARD);
  return 0;
}
