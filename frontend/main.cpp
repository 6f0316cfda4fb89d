#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "frontend/benchcmd.h"
#include "frontend/config.h"
#include "frontend/console.h"
#include "platform/heldoutput.h"

// The one argument a testing framework gives; without one the program is
// the console and protocol engine.
static const char BENCH_ARGUMENT[] = "bench";

int main(int argc, char** argv) {
  if (argc >= 2 && argc <= 3 && std::strcmp(argv[1], BENCH_ARGUMENT) == 0) {
    int eval = BenchEvaluation(argc == 3 ? argv[2] : nullptr);
    if (eval >= 0) return RunBench(eval);
  }
  if (argc > 1) {
    std::fprintf(stderr, "Usage: %s [%s [classic|tapered|nnue]]\n", argv[0], BENCH_ARGUMENT);
    return 1;
  }
  // The console reads its words through stdio, and the UCI loop it may hand
  // over to reads the descriptor itself: unbuffered, stdio holds back no
  // byte after the word "uci" where that loop could not find it.
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  PrintBanner();
  // A person at a terminal reads start-up's lines at once. On a pipe a GUI
  // may be at the other end: the console shows them with the first prompt,
  // once the first command has said who reads them.
  if (!isatty(STDIN_FILENO)) HoldOutput();
  Startup();
  StopHoldingOutput();
  ConsoleLoop();
  return 0;
}
