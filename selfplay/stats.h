// The statistics of a match: Elo with its 95% interval from game and pair
// counts, and the sequential probability ratio test that decides whether a
// change gains.
#pragma once

// Pentanomial counts are indexed by the pair's points for engine 1 in half
// points: 0 = lost both, 1 = lost one and drew one, 2 = drew both or won one
// and lost one, 3 = won one and drew one, 4 = won both.
constexpr int PAIR_OUTCOMES = 5;

struct EloEstimate {
  double score;  // mean score of engine 1, 0..1
  double elo;
  double low;    // 95% interval
  double high;
};

double EloFromScore(double score);
double ScoreFromElo(double elo);
// From the games taken one by one (win, draw, loss counts).
EloEstimate TrinomialElo(long wins, long draws, long losses);
// From the game pairs, whose two games with colours swapped are not
// independent: the variance of the pair scores.
EloEstimate PentanomialElo(const long pairs[PAIR_OUTCOMES]);

enum SprtVerdict { SPRT_CONTINUE, SPRT_ACCEPT_H0, SPRT_ACCEPT_H1 };

struct SprtResult {
  double llr;
  double lower;  // accept H0 at or below
  double upper;  // accept H1 at or above
  SprtVerdict verdict;
};

// The log-likelihood ratio of H1 (logistic Elo elo1) against H0 (elo0) for
// the pair counts, by the normal approximation of the generalised SPRT;
// outcomes not seen count as a thousandth of a pair; 0 without pairs.
double PentanomialLlr(const long pairs[PAIR_OUTCOMES], double elo0, double elo1);
// The test gives no verdict before this many pairs: the spread of a
// handful of pairs says nothing (two pairs lost alike gave LLR -3.9 for 0
// against 10 Elo).
constexpr long SPRT_MIN_PAIRS = 20;
SprtResult Sprt(const long pairs[PAIR_OUTCOMES], double elo0, double elo1, double alpha, double beta);
const char* SprtVerdictText(SprtVerdict verdict);
