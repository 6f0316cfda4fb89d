// The results of game pairs: one line of text per finished pair (the file
// that lets a run resume), and the totals a report is made of.
#pragma once

#include <string>

#include "selfplay/game.h"
#include "selfplay/stats.h"

// In a pair, engine 1 has white in the first game and black in the second.
struct PairRecord {
  int pair;     // from 0
  int opening;  // index into the opening list, from 0
  GameResult result[2];
  GameEnd end[2];
};

struct MatchTotals {
  long wins;    // engine 1's
  long draws;
  long losses;
  long pairs[PAIR_OUTCOMES];
  long ends[END_KINDS];
  long faults[2][FAULT_KINDS];  // games lost by each engine, by fault
};

// Engine 1's points in game `game` of the pair, in half points (0, 1, 2).
int Engine1HalfPoints(const PairRecord& record, int game);
// The engine (0 or 1) that lost game `game` by a fault, or -1.
int FaultyEngine(const PairRecord& record, int game);
void AddPair(MatchTotals* totals, const PairRecord& record);

// "pair 3 opening 17 1-0 checkmate 1/2-1/2 threefold"
std::string PairLine(const PairRecord& record);
// Reads a line PairLine wrote; false for anything else.
bool ParsePairLine(const std::string& line, PairRecord* record);
