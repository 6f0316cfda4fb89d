#include "frontend/xboard.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/attack.h"
#include "board/board.h"
#include "board/keys.h"
#include "board/makemove.h"
#include "board/notation.h"
#include "frontend/config.h"
#include "frontend/console.h"
#include "search/driver.h"
#include "search/search.h"

static constexpr int TIME_CONTROL_DEPTH = 32;
static constexpr int FIXED_DEPTH_TIME_MS = 1000000;
static constexpr int FIXED_TIME_DEPTH = 10000;
static constexpr int MAX_SECONDS_PER_MOVE = 1000000;
static constexpr int MAX_INCREMENT_MS = 3600 * 1000;
static constexpr int TOLD_PREFIX = 5;

static int time_increment_ms;

static void Reply(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

// One twentieth of the clock plus the whole increment. Late in an increment
// game that sum passes the clock itself, so the budget never takes more than
// half of what is left: the increment refills the clock after the move.
int XboardTimeBudget(int remaining_cs, int increment_ms) {
  long long budget = static_cast<long long>(increment_ms) + (remaining_cs / 20) * 10LL;
  long long half_clock = remaining_cs * 10LL / 2;
  if (budget > half_clock) budget = half_clock;
  if (budget < 0) budget = 0;
  return static_cast<int>(budget);
}

static void GameOver() {
  std::fflush(stdout);
  NewGame(1);
  computer_side = NO_COLOR;
}

static void EngineTurn() {
  if (CheckGameEnd()) {
    GameOver();
    return;
  }
  SearchBestMove(OUTPUT_XBOARD);
  Move best = pv[0][0];
  if (best.id == 0) {
    Reply("(no legal moves)\n");
    computer_side = NO_COLOR;
    return;
  }
  std::printf("move %s\n", MoveToText(best));
  std::fflush(stdout);
  MakeMove(best);
  ply = 0;
  if (CheckGameEnd()) GameOver();
}

static void PrintFeatures() {
  std::printf("feature myname=\"Varnholt v%s\"\n", VERSION_TEXT);
  std::printf("feature colors=1\n");
  std::printf("feature time=1\n");
  std::printf("feature sigint=0\n");
  std::printf("feature sigterm=0\n");
  std::printf("feature pause=0\n");
  std::printf("feature variants=\"normal\"\n");
  std::printf("feature name=1\n");
  std::printf("feature reuse=0\n");
  std::printf("feature ics=1\n");
  std::printf("feature done=1\n");
  std::fflush(stdout);
}

static void SetSide(int color) {
  side = color;
  xside = color ^ 1;
  ply = 0;
  hply = 0;
  board_key = ComputeKey();
  PositionSetUp();
  computer_side = color ^ 1;
}

static void TryMove(const char* line, const char* word) {
  Move move = MatchMoveText(line);
  if (move.id == 0 || !MakeMove(move)) {
    std::printf("Error (unknown command): %s\n", word);
    std::fflush(stdout);
    return;
  }
  ply = 0;
  if (CheckGameEnd()) GameOver();
}

// "level MPS BASE INC": the base may be minutes or minutes:seconds, and the
// increment may have a fraction (0.1 s), so only the third field is taken
// and it is read as a decimal number of seconds.
static void ReadLevel(const char* line) {
  char mps[64];
  char base[64];
  double increment_s;
  if (std::sscanf(line, "level %63s %63s %lf", mps, base, &increment_s) != 3) return;
  if (!(increment_s >= 0.0)) return;
  double ms = increment_s * 1000.0;
  time_increment_ms = ms > MAX_INCREMENT_MS ? MAX_INCREMENT_MS : static_cast<int>(ms);
}

static void ReadTime(const char* line) {
  int remaining;
  if (std::sscanf(line, "time %d", &remaining) != 1 || remaining < 0) return;
  max_depth = TIME_CONTROL_DEPTH;
  time_limit_ms = XboardTimeBudget(remaining, time_increment_ms);
}

static void ReadFixedTime(const char* line) {
  int seconds;
  if (std::sscanf(line, "st %d", &seconds) != 1 || seconds <= 0) return;
  if (seconds > MAX_SECONDS_PER_MOVE) seconds = MAX_SECONDS_PER_MOVE;
  time_limit_ms = seconds * 1000;
  max_depth = FIXED_TIME_DEPTH;
}

static void ReadFixedDepth(const char* line) {
  int depth;
  if (std::sscanf(line, "sd %d", &depth) != 1 || depth <= 0) return;
  max_depth = depth;
  time_limit_ms = FIXED_DEPTH_TIME_MS;
}

static bool Is(const char* word, const char* command) { return std::strcmp(word, command) == 0; }

static void RunLine(const char* line, const char* word) {
  if (Is(word, "xboard")) {
    std::printf("feature done=0\n");
  } else if (Is(word, "protover")) {
    PrintFeatures();
  } else if (Is(word, "variant")) {
    char name[XBOARD_LINE_SIZE] = "";
    std::sscanf(line, "%*s %255s", name);
    if (!Is(name, "normal")) std::printf("Error: unsupported variant.\n");
  } else if (Is(word, "told")) {
    const char* rest = std::strlen(line) >= TOLD_PREFIX ? line + TOLD_PREFIX : "";
    std::printf("tellics kibitz %s\n", rest);
    Reply("tellics draw\n");
  } else if (Is(word, "ics")) {
  } else if (Is(word, "new")) {
    NewGame(1);
    computer_side = BLACK;
    Reply("tellics say Thanks for playing me!\n");
  } else if (Is(word, "quit")) {
    std::exit(0);
  } else if (Is(word, "force")) {
    computer_side = NO_COLOR;
  } else if (Is(word, "white")) {
    SetSide(WHITE);
  } else if (Is(word, "black")) {
    SetSide(BLACK);
  } else if (Is(word, "st")) {
    ReadFixedTime(line);
  } else if (Is(word, "sd")) {
    ReadFixedDepth(line);
  } else if (Is(word, "time")) {
    ReadTime(line);
  } else if (Is(word, "level")) {
    ReadLevel(line);
  } else if (Is(word, "hard") || Is(word, "easy") || Is(word, "random") || Is(word, "computer") ||
             Is(word, "name") || Is(word, "accepted") || Is(word, "rejected") ||
             Is(word, "otim")) {
  } else if (Is(word, "go")) {
    computer_side = side;
  } else if (Is(word, "hint")) {
    SearchBestMove(OUTPUT_CONSOLE);
    if (pv[0][0].id != 0) {
      std::printf("Hint: %s\n", MoveToText(pv[0][0]));
      std::fflush(stdout);
    }
  } else if (Is(word, "undo")) {
    if (hply > 0) {
      TakeBack();
      ply = 0;
    }
  } else if (Is(word, "remove")) {
    if (hply >= 2) {
      TakeBack();
      TakeBack();
      ply = 0;
    }
  } else if (Is(word, "post") || Is(word, "nopost")) {
  } else {
    TryMove(line, word);
  }
}

void XboardLoop() {
  NewGame(1);
  std::signal(SIGINT, SIG_IGN);
  std::printf("\n");
  computer_side = BLACK;
  time_increment_ms = 0;
  char line[XBOARD_LINE_SIZE];
  char word[XBOARD_LINE_SIZE];
  for (;;) {
    if (side == computer_side) {
      EngineTurn();
      continue;
    }
    // The interface is gone when its end of the pipe closes: end as "quit".
    if (std::fgets(line, sizeof line, stdin) == nullptr) std::exit(0);
    if (std::sscanf(line, "%255s", word) != 1) continue;  // empty or blank line
    RunLine(line, word);
  }
}
