// The match statistics against figures worked out apart from the code, in
// Python: each game (or pair) listed one by one as a score, the mean and
// population variance taken with the statistics module, the interval as
// mean +- 1.959964 * sqrt(variance / n) turned into Elo with
// -400 * log10(1 / p - 1), and the LLR as (s1 - s0)(2 mean - s0 - s1) n /
// (2 variance) with s = 1 / (1 + 10^(-elo / 400)). The LLR is also held to
// the exact form (the pentanomial distributions of largest likelihood with
// expected score s0 and s1, found by bisection on the Lagrange multiplier),
// which the normal approximation must follow closely.
#include <gtest/gtest.h>

#include <cmath>

#include "selfplay/stats.h"

namespace {

TEST(SelfplayStats, EloAndScoreAreInverse) {
  EXPECT_NEAR(EloFromScore(0.75), 190.848501887865, 1e-9);  // 400 log10(3)
  EXPECT_DOUBLE_EQ(EloFromScore(0.5), 0.0);
  EXPECT_FALSE(std::signbit(EloFromScore(0.5)));
  for (double elo : {-350.0, -20.0, 0.0, 5.0, 120.0}) EXPECT_NEAR(EloFromScore(ScoreFromElo(elo)), elo, 1e-9);
  EXPECT_TRUE(std::isinf(EloFromScore(1.0)) && EloFromScore(1.0) > 0);
  EXPECT_TRUE(std::isinf(EloFromScore(0.0)) && EloFromScore(0.0) < 0);
}

TEST(SelfplayStats, TrinomialIntervalOfKnownCounts) {
  EloEstimate e = TrinomialElo(30, 50, 20);
  EXPECT_DOUBLE_EQ(e.score, 0.55);
  EXPECT_NEAR(e.elo, 34.86007028756008, 1e-9);
  EXPECT_NEAR(e.low, -12.929693470337863, 1e-9);
  EXPECT_NEAR(e.high, 84.01076264940247, 1e-9);
}

TEST(SelfplayStats, PentanomialIntervalOfKnownCounts) {
  const long pairs[PAIR_OUTCOMES] = {5, 20, 40, 25, 10};
  EloEstimate e = PentanomialElo(pairs);
  EXPECT_DOUBLE_EQ(e.score, 0.5375);
  EXPECT_NEAR(e.elo, 26.10669260503662, 1e-9);
  EXPECT_NEAR(e.low, -8.457048440804229, 1e-9);
  EXPECT_NEAR(e.high, 61.19580216710877, 1e-9);
}

TEST(SelfplayStats, PairsThatCancelOutNarrowTheInterval) {
  // Every pair split one win, one loss: the same games as 50-0-50 taken one
  // by one, but the pairs show no spread at all.
  const long pairs[PAIR_OUTCOMES] = {0, 0, 50, 0, 0};
  EloEstimate penta = PentanomialElo(pairs);
  EloEstimate tri = TrinomialElo(50, 0, 50);
  EXPECT_DOUBLE_EQ(penta.low, 0.0);
  EXPECT_DOUBLE_EQ(penta.high, 0.0);
  EXPECT_LT(tri.low, -50.0);
  EXPECT_GT(tri.high, 50.0);
}

TEST(SelfplayStats, LlrOfKnownCounts) {
  struct Case {
    long pairs[PAIR_OUTCOMES];
    double elo0, elo1;
    double approximate;  // the formula, in Python
    double exact;        // the likelihood ratio itself, in Python
  };
  const Case cases[] = {
      {{5, 20, 40, 25, 10}, 0, 5, 0.3798438364020839, 0.3749552277130381},
      {{5, 20, 40, 25, 10}, 0, 10, 0.6789666135073781, 0.6715799173053496},
      {{30, 220, 900, 240, 25}, 0, 5, -0.6206337365914588, -0.621022538235811},
      {{30, 220, 900, 240, 25}, -3, 1, 0.8694795697781417, 0.866871726208017},
      {{12, 10, 5, 10, 12}, 0, 5, -0.008572265594525598, -0.008573058766440766},
  };
  for (const Case& c : cases) {
    double llr = PentanomialLlr(c.pairs, c.elo0, c.elo1);
    EXPECT_NEAR(llr, c.approximate, 1e-9) << c.pairs[0] << " " << c.elo0 << " " << c.elo1;
    EXPECT_NEAR(llr, c.exact, 0.02 * std::fabs(c.exact) + 1e-6);
  }
}

TEST(SelfplayStats, SprtBoundsAndVerdicts) {
  const long level[PAIR_OUTCOMES] = {5, 20, 40, 25, 10};
  SprtResult r = Sprt(level, 0, 5, 0.05, 0.05);
  EXPECT_NEAR(r.lower, -2.9444389791664403, 1e-12);
  EXPECT_NEAR(r.upper, 2.9444389791664403, 1e-12);
  EXPECT_EQ(r.verdict, SPRT_CONTINUE);
  SprtResult uneven = Sprt(level, 0, 5, 0.05, 0.1);
  EXPECT_NEAR(uneven.lower, -2.251291798606495, 1e-12);
  EXPECT_NEAR(uneven.upper, 2.8903717578961645, 1e-12);

  // Ten times the counts, ten times the LLR: 3.80 passes the upper bound.
  const long strong[PAIR_OUTCOMES] = {50, 200, 400, 250, 100};
  EXPECT_NEAR(PentanomialLlr(strong, 0, 5), 3.798438364020839, 1e-9);
  EXPECT_EQ(Sprt(strong, 0, 5, 0.05, 0.05).verdict, SPRT_ACCEPT_H1);
  // The mirror image is as far below: the change loses.
  const long weak[PAIR_OUTCOMES] = {100, 250, 400, 200, 50};
  EXPECT_EQ(Sprt(weak, 0, 5, 0.05, 0.05).verdict, SPRT_ACCEPT_H0);
  // Too few pairs for any verdict, however far the LLR: two pairs lost
  // alike, and the same run once it has enough pairs.
  const long two_lost[PAIR_OUTCOMES] = {2, 0, 0, 0, 0};
  EXPECT_LT(PentanomialLlr(two_lost, 0, 10), -2.95);
  EXPECT_EQ(Sprt(two_lost, 0, 10, 0.05, 0.05).verdict, SPRT_CONTINUE);
  const long twenty_lost[PAIR_OUTCOMES] = {SPRT_MIN_PAIRS, 0, 0, 0, 0};
  EXPECT_EQ(Sprt(twenty_lost, 0, 10, 0.05, 0.05).verdict, SPRT_ACCEPT_H0);
}

TEST(SelfplayStats, OutcomesNeverSeenCountAsAThousandthOfAPair) {
  // In Python as above, each count of 0 replaced by 0.001 before the mean
  // and variance are taken.
  struct Case {
    long pairs[PAIR_OUTCOMES];
    double llr;
  };
  const Case cases[] = {
      {{0, 3, 10, 7, 0}, 0.23207463606556944},
      {{0, 0, 0, 30, 0}, 1702.2309969564426},  // every pair won 1.5-0.5
      {{0, 0, 0, 0, 1}, 1.9168852250773345},
      {{0, 0, 0, 0, 2}, 7.643530485205745},  // decided after two won pairs
  };
  for (const Case& c : cases) EXPECT_NEAR(PentanomialLlr(c.pairs, 0, 5), c.llr, 1e-9 * std::fabs(c.llr));
  const long none[PAIR_OUTCOMES] = {0, 0, 0, 0, 0};
  EXPECT_EQ(PentanomialLlr(none, 0, 5), 0.0);
  EXPECT_EQ(PentanomialElo(none).score, 0.5);
}

}  // namespace
