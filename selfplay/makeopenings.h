// A balanced opening set: random legal moves from the start position, each
// position kept when a UCI engine's shallow search finds it level.
#pragma once

#include <cstdint>
#include <string>

#include "selfplay/enginesession.h"

struct OpeningMaking {
  EngineConfig judge;
  std::string out_path;
  int count;
  int min_plies;
  int max_plies;
  int depth;
  int bound_cp;  // kept when the judge's |score| is at most this
  uint64_t seed;
};

// Writes `count` distinct positions (the same ones for the same seed and
// judge); the program's exit status, with the reason on standard error.
int MakeOpenings(const OpeningMaking& making);
