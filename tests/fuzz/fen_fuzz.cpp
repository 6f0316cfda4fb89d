// FEN files: any bytes as the file the console's "load" reads, then every
// subsystem on whatever position that set up: generation, make and take
// back, attacks, evaluation, the game-end test and a shallow search.
#include <cstring>

#include "board/attack.h"
#include "board/board.h"
#include "board/chess960.h"
#include "board/fencheck.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "eval/eval.h"
#include "fuzz_support.h"
#include "search/driver.h"
#include "search/newgame.h"

static constexpr int EXERCISE_DEPTH = 2;
static constexpr int EXERCISE_BUDGET = 400;
// What LoadFEN reads of a file.
static constexpr size_t FEN_READ_BYTES = 256;

// The same text read as a Chess960 FEN: its rook-file rights and its
// castles; a sound one also written back, which sets up the same position.
static void Exercise960(const uint8_t* data, size_t size) {
  chess960 = 1;
  FUZZ_CHECK(LoadFEN(MemoryFile(0, data, size)) == 1);
  CheckPosition();
  int budget = EXERCISE_BUDGET;
  ExerciseMoves(EXERCISE_DEPTH, &budget);
  CheckPosition();
  char text[FEN_READ_BYTES + 1];
  size_t length = size < FEN_READ_BYTES ? size : FEN_READ_BYTES;
  std::memcpy(text, data, length);
  text[length] = 0;
  if (FenProblem(text) != nullptr) {
    chess960 = 0;
    return;
  }
  char fen[FEN_TEXT_SIZE];
  PositionToFen(fen);
  uint64_t key = board_key;
  int rights = castle;
  SetUpFEN(fen, 0);
  FUZZ_CHECK(castle == rights);
  FUZZ_CHECK(board_key == key);
  chess960 = 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InitEngineOnce();
  ResetEngine();
  Exercise960(data, size);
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
