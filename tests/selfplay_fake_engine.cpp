// A stand-in UCI engine for the self-play runner's tests. It plays the
// first legal move of the position it is given (from the board library),
// and in a fault mode fails at its second move of every game:
//
//   selfplay_fake_engine MODE [SCORE]
//
//   legal    never fails
//   illegal  answers a1a1
//   none     answers bestmove (none)
//   crash    aborts
//   hang     answers nothing ever again, not even stop or quit
//   slow     answers only when told to stop
//   spend    every move, thinks for all but SPEND_RESERVE_MS of its time
//   flood    never fails, but sends a line far longer than any buffer and a
//            score too large for any integer before each move
//   clock    never fails; thinks CLOCK_THINK_MS a move and gives the time
//            left on its own clock (wtime or btime) as its score
//   castle   never fails, and castles whenever it can
//
// With SCORE, each move comes with "info depth 1 score cp SCORE". It offers
// the one option UCI_Chess960; told true, it reads and writes a castle as
// the king taking its own rook.
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "board/attack.h"
#include "board/board.h"
#include "board/chess960.h"
#include "board/keys.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "search/newgame.h"

static constexpr int FAULT_AT_GO = 2;
static constexpr long SPEND_RESERVE_MS = 300;
static constexpr size_t FLOOD_LENGTH = 1 << 20;
static constexpr int CLOCK_THINK_MS = 20;
// UCI option names and check values are read without regard to case.
static const char SET_CHESS960[] = "setoption name UCI_Chess960 value ";
static const char START[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

static void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

static void SetPosition(const std::string& line) {
  std::istringstream in(line);
  std::string word;
  in >> word >> word;
  std::string fen = START;
  if (word == "fen") {
    fen.clear();
    for (int i = 0; i < 6 && in >> word; ++i) fen += (i ? " " : "") + word;
  }
  SetUpFEN(fen.c_str(), 0);
  ply = 0;
  while (in >> word) {
    if (word == "moves") continue;
    MakeMove(MatchMoveText(word.c_str()));
    ply = 0;
  }
}

// The first legal castle, or NO_MOVE.
static Move LegalCastle() {
  ply = 0;
  GenerateMoves();
  for (int i = ply_first[0]; i < ply_end[0]; ++i) {
    Move m = move_list[i].move;
    if ((m.bits & MOVE_CASTLE) && IsLegalMove(m)) return m;
  }
  return NO_MOVE;
}

static void PlayLegal(bool scored, int score, bool castle) {
  if (scored) Say("info depth 1 score cp " + std::to_string(score) + " pv");
  Move m = castle ? LegalCastle() : NO_MOVE;
  if (m.id == 0) m = FirstLegalMove();
  ply = 0;
  Say(m.id == 0 ? "bestmove (none)" : std::string("bestmove ") + MoveToText(m));
}

static long OwnTime(const std::string& go) {
  std::istringstream in(go);
  std::string word;
  const char* key = side == WHITE ? "wtime" : "btime";
  while (in >> word)
    if (word == key && in >> word) return std::atol(word.c_str());
  return 0;
}

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "legal";
  bool scored = argc > 2;
  int score = scored ? std::atoi(argv[2]) : 0;
  InitMoveTables();
  InitZobrist();
  NewGame(0);
  int goes = 0;
  bool waiting_for_stop = false;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "uci") {
      Say("id name Fake " + mode);
      Say("option name UCI_Chess960 type check default false");
      Say("uciok");
    } else if (strncasecmp(line.c_str(), SET_CHESS960, sizeof SET_CHESS960 - 1) == 0) {
      chess960 = strcasecmp(line.c_str() + sizeof SET_CHESS960 - 1, "true") == 0;
    } else if (line == "isready") {
      Say("readyok");
    } else if (line == "ucinewgame") {
      goes = 0;
    } else if (line.rfind("position", 0) == 0) {
      SetPosition(line);
    } else if (line.rfind("go", 0) == 0) {
      bool fault = ++goes == FAULT_AT_GO;
      if (mode == "spend")
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0L, OwnTime(line) - SPEND_RESERVE_MS)));
      if (mode == "clock") {
        std::this_thread::sleep_for(std::chrono::milliseconds(CLOCK_THINK_MS));
        scored = true;
        score = static_cast<int>(OwnTime(line));
      }
      if (mode == "flood") {
        Say("info depth 1 string " + std::string(FLOOD_LENGTH, 'x'));
        Say("info depth 2 score cp 99999999999999999999999");
        Say("info depth 3 score cp 17 pv");
      }
      if (fault && mode == "illegal") {
        Say("bestmove a1a1");
      } else if (fault && mode == "none") {
        Say("bestmove (none)");
      } else if (fault && mode == "crash") {
        std::abort();
      } else if (fault && mode == "hang") {
        for (;;) pause();
      } else if (fault && mode == "slow") {
        waiting_for_stop = true;
      } else {
        PlayLegal(scored, score, mode == "castle");
      }
    } else if (line == "stop" && waiting_for_stop) {
      waiting_for_stop = false;
      PlayLegal(scored, score, mode == "castle");
    } else if (line == "quit") {
      return 0;
    }
  }
  return 0;
}
