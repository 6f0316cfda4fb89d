// Fitting the tapered evaluation's weights to game results: logistic
// regression of the result against the score, whose linear form in the
// weights the evaluation's trace gives (eval/teval.h). The scale K of the
// logistic curve is fitted first, with the weights as they are; then every
// weight by Adam over the whole set. A tool of the repository, not part of
// the engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "eval/teval.h"

// One position: its result for white (1, 0.5, 0), the share of the
// middlegame and endgame halves in its score, and its counts, a run of
// `count_length` entries from `first_count` in the set's arrays.
struct TuneEntry {
  float result;
  float mg_share;  // phase / PHASE_MAX
  float eg_share;  // scale / SCALE_NORMAL * (PHASE_MAX - phase) / PHASE_MAX
  uint32_t first_count;
  uint32_t count_length;
};

struct TuneSet {
  int weight_count;  // pairs
  std::vector<TuneEntry> entries;
  std::vector<uint16_t> count_index;  // which pair
  std::vector<int16_t> count_value;   // white's count minus black's
};

// Weights as the tuner holds them: mg of pair i at 2 * i, eg at 2 * i + 1.
using TuneWeights = std::vector<double>;

struct TuneOptions {
  int epochs = 1000;
  double rate = 1.0;          // Adam's step, in points
  int report_every = 100;     // epochs between progress lines on stderr; 0 for none
  // The pull of every weight toward its starting value: prior times the
  // sum of the squared distances is added to the error. Terms that few
  // positions show then keep their starting values instead of fitting noise.
  double prior = 0.0;
  // Per weight (mg at 2 * i, eg at 2 * i + 1): true holds it at its
  // starting value. Empty: every weight is fitted.
  std::vector<bool> held;
  // Positions kept out of the fit (other games than the fitted ones): every
  // `validate_every` epochs their error is measured, and the fit ends with
  // the weights that scored them best, the start included. The fit's own
  // error keeps falling long after the weights have begun to learn the
  // fitted games rather than chess.
  const TuneSet* validation = nullptr;
  int validate_every = 10;
};

// Holds every weight but those of the tables named (the field names of
// TaperedWeights); false, with nothing changed, if a name is no table.
bool FitOnly(const std::vector<std::string>& tables, TuneOptions* options);

void ClearTuneSet(TuneSet* set, int weight_count);
// Adds a position traced by TraceTapered with its result for white; a
// position whose score a rule fixes (no weight moves it) is left out.
// Returns whether it was added.
bool AddTracedPosition(TuneSet* set, const TaperedTrace& trace, double result);
// Adds a position given by its counts directly (pairs `index`, white minus
// black `value`), for synthetic sets.
void AddCountedPosition(TuneSet* set, const std::vector<uint16_t>& index, const std::vector<int16_t>& value,
                        double mg_share, double eg_share, double result);

// The linear form's score of an entry, from white's point of view.
double EntryScore(const TuneSet& set, const TuneEntry& entry, const TuneWeights& weights);
// Mean squared difference of result and sigmoid(k * score) over the set.
double TuneError(const TuneSet& set, const TuneWeights& weights, double k);
// The k that minimises TuneError for these weights.
double FitScale(const TuneSet& set, const TuneWeights& weights);
// Gradient descent (Adam) of TuneError, plus the pull toward the starting
// weights, over every weight, k held fixed; the
// gradient of a large set is computed on every core.
void FitWeights(const TuneSet& set, TuneWeights* weights, double k, const TuneOptions& options);

// The engine's weights, and the C++ source of eval/teval_weights.cpp for
// `weights` (rounded to whole points), with `origin` as the line that says
// what made them.
TuneWeights EngineWeights();
std::string WeightsSource(const TuneWeights& weights, const std::string& origin);
