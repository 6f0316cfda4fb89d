/*
 * Turns the two games of a pair into engine 1's points, adds them to the running totals, and
 * carries the same record to and from one line of text. Points are counted in halves so that sums
 * stay whole. AddPair relies on Engine1HalfPoints and FaultyEngine to undo the colour swap between
 * the games, and a record restored by ParsePairLine can be added like a new one.
 */
#include "selfplay/results.h"

#include <sstream>

#include "board/defs.h"

static constexpr int WIN_HALF_POINTS = 2;
static constexpr int DRAW_HALF_POINTS = 1;

static int WhiteHalfPoints(GameResult r) {
  return r == RESULT_WHITE_WINS ? WIN_HALF_POINTS : r == RESULT_DRAW ? DRAW_HALF_POINTS : 0;
}

// A game shares out 2 half points, so Black gets what White left: 1-0 in game 1 gives engine 1 2 -
// 2 = 0.
int Engine1HalfPoints(const PairRecord& record, int game) {
  int white = WhiteHalfPoints(record.result[game]);
  return game == 0 ? white : WIN_HALF_POINTS - white;
}

int FaultyEngine(const PairRecord& record, int game) {
  if (record.end[game] < FIRST_FAULT_END) return -1;
  // The loser is the side that did not win; engine 1 is white in game 0.
  int loser_color = record.result[game] == RESULT_WHITE_WINS ? BLACK : WHITE;
  // Colours serve as engine numbers in game 0, and the flipped bit swaps them in game 1: if White
  // wins there, the loser is Black, which is engine 0.
  return game == 0 ? loser_color : loser_color ^ 1;
}

void AddPair(MatchTotals* t, const PairRecord& record) {
  int pair_points = 0;
  for (int g = 0; g < 2; ++g) {
    int points = Engine1HalfPoints(record, g);
    pair_points += points;
    if (points == WIN_HALF_POINTS) ++t->wins;
    else if (points == DRAW_HALF_POINTS) ++t->draws;
    else ++t->losses;
    ++t->ends[record.end[g]];
    int faulty = FaultyEngine(record, g);
    if (faulty >= 0) ++t->faults[faulty][record.end[g] - FIRST_FAULT_END];
  }
  // A win and a draw give 2 + 1 = 3, so pairs[3] grows.
  ++t->pairs[pair_points];
}

std::string PairLine(const PairRecord& r) {
  std::string line = "pair " + std::to_string(r.pair) + " opening " + std::to_string(r.opening);
  for (int g = 0; g < 2; ++g) line += std::string(" ") + ResultText(r.result[g]) + " " + EndWord(r.end[g]);
  return line;
}

static bool ResultFromWord(const std::string& word, GameResult* result) {
  for (GameResult r : {RESULT_WHITE_WINS, RESULT_BLACK_WINS, RESULT_DRAW})
    if (word == ResultText(r)) {
      *result = r;
      return true;
    }
  return false;
}

static bool EndFromWord(const std::string& word, GameEnd* end) {
  for (int e = 0; e < END_KINDS; ++e)
    if (word == EndWord(static_cast<GameEnd>(e))) {
      *end = static_cast<GameEnd>(e);
      return true;
    }
  return false;
}

bool ParsePairLine(const std::string& line, PairRecord* record) {
  std::istringstream in(line);
  std::string pair_word, opening_word, result_word[2], end_word[2], extra;
  long pair = -1;
  long opening = -1;
  if (!(in >> pair_word >> pair >> opening_word >> opening)) return false;
  if (pair_word != "pair" || opening_word != "opening" || pair < 0 || opening < 0) return false;
  // Filled apart from *record, which stays untouched when a later word is refused.
  PairRecord r;
  r.pair = static_cast<int>(pair);
  r.opening = static_cast<int>(opening);
  for (int g = 0; g < 2; ++g)
    if (!(in >> result_word[g] >> end_word[g]) || !ResultFromWord(result_word[g], &r.result[g]) ||
        !EndFromWord(end_word[g], &r.end[g]) || EndIsDecisive(r.end[g]) != (r.result[g] != RESULT_DRAW))
      return false;
  if (in >> extra) return false;
  *record = r;
  return true;
}
