// The tuner of the tapered evaluation: on positions scored by known weights
// it finds the scale and then the weights again, and its writer gives back
// the weights file the engine is built from.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "transcript.h"
#include "tune/tuner.h"

static constexpr int SYNTHETIC_PAIRS = 24;
static constexpr int SYNTHETIC_POSITIONS = 3000;
static constexpr double KNOWN_SCALE = 0.006;

// Positions with a few random counts each and a random phase; the result of
// each is the win expectancy that the known weights give it, so that those
// weights, and only they, fit it exactly.
// `rare_pair` (if any) shows only in one position of every RARE_EVERY.
static constexpr int RARE_EVERY = 500;

static TuneSet SyntheticSet(const TuneWeights& known, int rare_pair = -1) {
  std::mt19937 random(16);
  TuneSet set;
  ClearTuneSet(&set, SYNTHETIC_PAIRS);
  for (int p = 0; p < SYNTHETIC_POSITIONS; ++p) {
    std::vector<uint16_t> index;
    std::vector<int16_t> value;
    for (int i = 0; i < SYNTHETIC_PAIRS; ++i) {
      if (random() % 3 != 0) continue;
      if (i == rare_pair && p % RARE_EVERY != 0) continue;
      int count = static_cast<int>(random() % 7) - 3;
      if (count == 0) continue;
      index.push_back(static_cast<uint16_t>(i));
      value.push_back(static_cast<int16_t>(count));
    }
    int phase = static_cast<int>(random() % (PHASE_MAX + 1));
    double mg_share = static_cast<double>(phase) / PHASE_MAX;
    double eg_share = static_cast<double>(PHASE_MAX - phase) / PHASE_MAX;
    AddCountedPosition(&set, index, value, mg_share, eg_share, 0.0);
    TuneEntry& e = set.entries.back();
    e.result = static_cast<float>(1.0 / (1.0 + std::exp(-KNOWN_SCALE * EntryScore(set, e, known))));
  }
  return set;
}

TEST(Tuner, RecoversKnownWeights) {
  std::mt19937 random(1214);
  TuneWeights known(2 * SYNTHETIC_PAIRS);
  for (double& w : known) w = static_cast<double>(static_cast<int>(random() % 241) - 120);
  TuneSet set = SyntheticSet(known);

  EXPECT_NEAR(TuneError(set, known, KNOWN_SCALE), 0.0, 1e-12);
  double k = FitScale(set, known);
  EXPECT_NEAR(k, KNOWN_SCALE, KNOWN_SCALE * 0.01);

  TuneWeights start(2 * SYNTHETIC_PAIRS, 0.0);
  TuneOptions options;
  options.epochs = 2000;
  options.rate = 2.0;
  options.report_every = 0;
  double before = TuneError(set, start, k);
  FitWeights(set, &start, k, options);
  EXPECT_LT(TuneError(set, start, k), before / 1000.0);
  for (int i = 0; i < 2 * SYNTHETIC_PAIRS; ++i) EXPECT_NEAR(start[i], known[i], 1.0) << "weight " << i;
}

// Six positions of three thousand show the rare pair: with the pull toward
// the start it stays near it, while the pairs every position shows still
// come out as they were made.
TEST(Tuner, PriorHoldsRareWeightsNearTheirStart) {
  std::mt19937 random(1214);
  TuneWeights known(2 * SYNTHETIC_PAIRS);
  for (double& w : known) w = static_cast<double>(static_cast<int>(random() % 241) - 120);
  const int rare = SYNTHETIC_PAIRS - 1;
  known[2 * rare] = 120.0;
  known[2 * rare + 1] = -120.0;
  TuneSet set = SyntheticSet(known, rare);
  TuneOptions options;
  options.epochs = 2000;
  options.rate = 2.0;
  options.report_every = 0;
  TuneWeights free_fit(2 * SYNTHETIC_PAIRS, 0.0);
  FitWeights(set, &free_fit, KNOWN_SCALE, options);
  options.prior = 2e-9;
  TuneWeights held(2 * SYNTHETIC_PAIRS, 0.0);
  FitWeights(set, &held, KNOWN_SCALE, options);
  for (int i = 0; i < 2 * rare; ++i) EXPECT_NEAR(held[i], known[i], 3.0) << "weight " << i;
  for (int i : {2 * rare, 2 * rare + 1}) {
    EXPECT_LT(std::fabs(held[i]), std::fabs(known[i]) / 2) << "weight " << i;
    EXPECT_GT(std::fabs(free_fit[i]), std::fabs(held[i]) + 20.0) << "weight " << i;
  }
}

// What the writer makes of the engine's own weights is the weights file,
// but for the line that says what made it.
TEST(Tuner, WritesTheWeightsFile) {
  std::string file = ReadFile(std::string(VARNHOLT_SOURCE_DIR) + "/eval/teval_weights.cpp");
  std::istringstream lines(file);
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  const std::string prefix = "// Made by: ";
  ASSERT_EQ(second.compare(0, prefix.size(), prefix), 0) << second;
  EXPECT_EQ(WeightsSource(EngineWeights(), second.substr(prefix.size())), file);
}
