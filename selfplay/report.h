// What a run prints: one short line per finished pair, and the report of
// the totals (score, pentanomial counts, Elo, SPRT, endings, faults).
#pragma once

#include <string>

#include "selfplay/results.h"

struct SprtSettings {
  bool on;
  double elo0;
  double elo1;
  double alpha;
  double beta;
};

std::string ProgressLine(const PairRecord& record, const MatchTotals& totals, const std::string names[2],
                         const SprtSettings& sprt);
std::string ReportText(const MatchTotals& totals, const std::string names[2], const SprtSettings& sprt);
