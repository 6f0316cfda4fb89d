// A match of game pairs between two engines: worker processes that play
// whole pairs, the results file that lets a run resume, the PGN of every
// game, and the report as the run goes and at its end.
#pragma once

#include <cstdint>
#include <string>

#include "selfplay/enginesession.h"
#include "selfplay/game.h"
#include "selfplay/report.h"

struct MatchSettings {
  EngineConfig engines[2];
  bool chess960;  // both engines are told UCI_Chess960=true
  GameSettings game;
  std::string time_control;  // the PGN tag
  std::string openings_path;  // empty: every pair from the start position
  int first_opening;          // from 0
  bool shuffle;
  uint64_t seed;
  int games;
  int concurrency;
  std::string out_dir;
  std::string run_name;  // the results and PGN files are named after it
  bool resume;
  bool fresh;  // start afresh over an earlier run's files
  SprtSettings sprt;
  bool sprt_stop;
  std::string event;
};

// Plays the match; the exit status of the program: 0, or 2 when it could
// not start (the reason on standard error).
int RunMatch(MatchSettings settings);
