// FEN files: any bytes as the file the console's "load" reads, then every
// subsystem on whatever position that set up: generation, make and take
// back, attacks, evaluation, the game-end test and a shallow search.
#include "board/attack.h"
#include "board/board.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "eval/eval.h"
#include "fuzz_support.h"
#include "search/driver.h"

static constexpr int EXERCISE_DEPTH = 2;
static constexpr int EXERCISE_BUDGET = 400;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InitEngineOnce();
  ResetEngine();
  FUZZ_CHECK(LoadFEN(MemoryFile(0, data, size)) == 1);
  CheckPosition();
  PrintBoard();
  for (int s = 0; s < SQUARE_COUNT; ++s) {
    SquareAttacked(s, WHITE);
    SquareAttacked(s, BLACK);
  }
  InCheck(WHITE);
  InCheck(BLACK);
  Evaluate();
  KingSafety(WHITE);
  KingSafety(BLACK);
  int budget = EXERCISE_BUDGET;
  ExerciseMoves(EXERCISE_DEPTH, &budget);
  GenerateMoves();
  PrintMoveList(1);
  CheckPosition();
  if (CheckGameEnd()) return 0;
  CheckPosition();
  RunSearch(OUTPUT_CONSOLE);
  return 0;
}
