#include "frontend/xboard.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#include "board/attack.h"
#include "board/board.h"
#include "board/makemove.h"
#include "board/notation.h"
#include "frontend/config.h"
#include "frontend/console.h"
#include "frontend/timecontrol.h"
#include "search/driver.h"
#include "search/search.h"

static constexpr int TOLD_PREFIX = 5;

static void Reply(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

static void EngineTurn() {
  if (EndGameIfOver()) return;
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
  EndGameIfOver();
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
  EndGameIfOver();
}

static bool Is(const char* word, const char* command) { return std::strcmp(word, command) == 0; }

// Runs one protocol line; returns 0 when the line ends the session.
static int RunLine(const char* line, const char* word) {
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
    return 0;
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
    ReadClockTime(line);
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
  return 1;
}

void XboardLoop() {
  NewGame(1);
  std::signal(SIGINT, SIG_IGN);
  std::printf("\n");
  ReportDataFiles("# ");
  computer_side = BLACK;
  ResetTimeControl();
  char line[XBOARD_LINE_SIZE];
  char word[XBOARD_LINE_SIZE];
  for (;;) {
    if (side == computer_side) {
      EngineTurn();
      continue;
    }
    // The interface is gone when its end of the pipe closes: end as "quit".
    if (std::fgets(line, sizeof line, stdin) == nullptr) return;
    if (std::sscanf(line, "%255s", word) != 1) continue;  // empty or blank line
    if (!RunLine(line, word)) return;
  }
}
