#include "selfplay/stats.h"

#include <cmath>
#include <limits>

// Two-sided 95% quantile of the normal distribution.
static constexpr double Z_95 = 1.959963984540054;
static constexpr double ELO_SCALE = 400.0;

double EloFromScore(double score) {
  if (score <= 0.0) return -std::numeric_limits<double>::infinity();
  if (score >= 1.0) return std::numeric_limits<double>::infinity();
  // Adding 0 turns the -0 of an even score into 0.
  return -ELO_SCALE * std::log10(1.0 / score - 1.0) + 0.0;
}

double ScoreFromElo(double elo) { return 1.0 / (1.0 + std::pow(10.0, -elo / ELO_SCALE)); }

// Mean and variance of the mean of outcomes worth values[i], seen counts[i]
// times each.
static EloEstimate FromOutcomes(const long* counts, const double* values, int outcomes) {
  double n = 0.0;
  double sum = 0.0;
  for (int i = 0; i < outcomes; ++i) {
    n += static_cast<double>(counts[i]);
    sum += static_cast<double>(counts[i]) * values[i];
  }
  EloEstimate e{0.5, 0.0, 0.0, 0.0};
  if (n == 0.0) return e;
  e.score = sum / n;
  double variance = 0.0;
  for (int i = 0; i < outcomes; ++i) {
    double d = values[i] - e.score;
    variance += static_cast<double>(counts[i]) * d * d;
  }
  variance /= n;
  double half_width = Z_95 * std::sqrt(variance / n);
  e.elo = EloFromScore(e.score);
  e.low = EloFromScore(e.score - half_width);
  e.high = EloFromScore(e.score + half_width);
  return e;
}

EloEstimate TrinomialElo(long wins, long draws, long losses) {
  const long counts[3] = {losses, draws, wins};
  const double values[3] = {0.0, 0.5, 1.0};
  return FromOutcomes(counts, values, 3);
}

static const double PAIR_VALUES[PAIR_OUTCOMES] = {0.0, 0.25, 0.5, 0.75, 1.0};

EloEstimate PentanomialElo(const long pairs[PAIR_OUTCOMES]) {
  return FromOutcomes(pairs, PAIR_VALUES, PAIR_OUTCOMES);
}

// An outcome never seen counts as this many pairs in the LLR (as fishtest
// does): without it pairs that all ended alike show no spread, and an engine
// that won every pair would never be judged.
static constexpr double UNSEEN_PAIRS = 1e-3;

double PentanomialLlr(const long pairs[PAIR_OUTCOMES], double elo0, double elo1) {
  double counts[PAIR_OUTCOMES];
  double seen = 0.0;
  double n = 0.0;
  double sum = 0.0;
  for (int i = 0; i < PAIR_OUTCOMES; ++i) {
    seen += static_cast<double>(pairs[i]);
    counts[i] = pairs[i] > 0 ? static_cast<double>(pairs[i]) : UNSEEN_PAIRS;
    n += counts[i];
    sum += counts[i] * PAIR_VALUES[i];
  }
  if (seen == 0.0) return 0.0;
  double mean = sum / n;
  double variance = 0.0;
  for (int i = 0; i < PAIR_OUTCOMES; ++i) {
    double d = PAIR_VALUES[i] - mean;
    variance += counts[i] * d * d;
  }
  variance /= n;
  double s0 = ScoreFromElo(elo0);
  double s1 = ScoreFromElo(elo1);
  return (s1 - s0) * (2.0 * mean - s0 - s1) * n / (2.0 * variance);
}

SprtResult Sprt(const long pairs[PAIR_OUTCOMES], double elo0, double elo1, double alpha, double beta) {
  SprtResult r;
  r.llr = PentanomialLlr(pairs, elo0, elo1);
  r.lower = std::log(beta / (1.0 - alpha));
  r.upper = std::log((1.0 - beta) / alpha);
  long played = 0;
  for (int i = 0; i < PAIR_OUTCOMES; ++i) played += pairs[i];
  r.verdict = played < SPRT_MIN_PAIRS ? SPRT_CONTINUE
              : r.llr >= r.upper     ? SPRT_ACCEPT_H1
              : r.llr <= r.lower     ? SPRT_ACCEPT_H0
                                     : SPRT_CONTINUE;
  return r;
}

const char* SprtVerdictText(SprtVerdict verdict) {
  switch (verdict) {
    case SPRT_ACCEPT_H0: return "H0 accepted";
    case SPRT_ACCEPT_H1: return "H1 accepted";
    default: return "continue";
  }
}
