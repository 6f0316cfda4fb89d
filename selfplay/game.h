// One game between two engines, refereed on the board library: clocks on
// the wall clock, every move checked, the rules and the optional score
// adjudication, and the faults that lose a game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "selfplay/enginesession.h"

enum ClockMode { CLOCK_TIME, CLOCK_NODES, CLOCK_MOVETIME };

struct GameSettings {
  ClockMode mode;
  int64_t base_ms;
  int64_t increment_ms;
  long long nodes;
  int64_t movetime_ms;
  int margin_ms;   // a move may exceed the time left by this much
  int latency_ms;  // added to every move, as by a slow link
  int max_plies;   // the game is drawn when it reaches this length
  // Score adjudication; off while the move counts are 0.
  int resign_cp;
  int resign_moves;
  int draw_cp;
  int draw_moves;
  int draw_after_ply;
};

// Every way a game can end. The last four lose the game for the engine at
// fault.
enum GameEnd {
  END_CHECKMATE,
  END_STALEMATE,
  END_THREEFOLD,
  END_FIFTY_MOVES,
  END_DEAD_MATERIAL,
  END_PLY_LIMIT,
  END_RESIGN_ADJUDICATED,
  END_DRAW_ADJUDICATED,
  END_TIME,
  END_ILLEGAL,
  END_CRASH,
  END_HUNG,
  END_KINDS
};
constexpr int FIRST_FAULT_END = END_TIME;
constexpr int FAULT_KINDS = END_KINDS - FIRST_FAULT_END;

enum GameResult { RESULT_WHITE_WINS, RESULT_BLACK_WINS, RESULT_DRAW };

struct PlayedMove {
  std::string san;
  std::string comment;  // score and time, as the mover saw them
};

struct GameRecord {
  std::string fen;  // the set-up; empty for the start position
  bool chess960 = false;
  int start_move_number;
  int start_side;
  std::vector<PlayedMove> moves;
  GameResult result;
  GameEnd end;
  std::string end_text;  // how it ended, naming the engine at fault
};

// The bound a move in a mode without a clock gets before its engine is
// taken for hung.
int64_t UnclockedMoveBoundMs(const GameSettings& settings);
// Plays `fen` (the start position when empty), which must be a position
// the referee accepts. An engine that crashed or hung is left stopped;
// PrepareNewGame starts it again for its next game.
GameRecord PlayGame(EngineSlot* white, EngineSlot* black, const std::string& fen, const GameSettings& settings);
// The words of the results file and the PGN.
const char* EndWord(GameEnd end);
const char* ResultText(GameResult result);
// Whether a game that ended this way has a winner.
bool EndIsDecisive(GameEnd end);
