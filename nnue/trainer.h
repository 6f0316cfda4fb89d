// The evaluation net's trainer: the float net of nnue/netfile.h, its loss
// against the training targets, the gradient, Adam, and the threads that
// share each mini-batch.
//
// Loss: the mean of (sigmoid(out) - t)^2, where out * NET_SCALE is the score
// in points and t = lambda * result + (1 - lambda) * sigmoid(score / SCALE),
// both from the side to move's point of view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "nnue/netfile.h"
#include "nnue/packed.h"

// The clip that keeps the quantised weights in int16 and the accumulators
// from overflowing: 32 pieces * 1.98 * 255 + 1.98 * 255 < 32767 for the
// feature side; the output weights take the same bound (at most 127 after
// * QB), which leaves every term clamp(acc)^2 * w within int32.
constexpr float NET_WEIGHT_CLIP = 1.98f;

// Every parameter in one block: the feature weights (row by feature), the
// feature bias, the output weights (the side to move's half first), the
// output bias.
template <typename Real>
struct Net {
  int hidden = 0;
  std::vector<Real> params;

  size_t FeatureBiasAt() const { return static_cast<size_t>(NET_FEATURES) * hidden; }
  size_t OutputWeightsAt() const { return FeatureBiasAt() + hidden; }
  size_t OutputBiasAt() const { return OutputWeightsAt() + 2 * static_cast<size_t>(hidden); }
  static size_t ParamCount(int hidden) { return static_cast<size_t>(NET_FEATURES + 3) * hidden + 1; }
};
using FloatNet = Net<float>;

// The seeded start: small uniform feature weights, so that the
// accumulators begin inside the activation's live range, and output
// weights of the size that keeps the first outputs near 0.
FloatNet InitialNet(int hidden, uint64_t seed);

// One training position: its features and its target.
struct TrainSample {
  PackedPosition record;
  float target;
};
double TargetOf(const NetPosition& position, double lambda);
// Unpacks a record already checked by the reader.
void SampleFeatures(const TrainSample& sample, NetFeatures* out);

// The net's output (units of NET_SCALE points), side to move's view.
template <typename Real>
Real NetOutput(const Net<Real>& net, const NetFeatures& features);
// Adds the gradient of the summed loss of `count` samples to *gradient
// (ParamCount entries) and returns the summed loss.
template <typename Real>
double AddGradient(const Net<Real>& net, const TrainSample* samples, size_t count, std::vector<Real>* gradient);
// The summed loss alone.
template <typename Real>
double SummedLoss(const Net<Real>& net, const TrainSample* samples, size_t count);

QuantisedNet Quantise(const FloatNet& net);
FloatNet Dequantise(const QuantisedNet& net);

struct AdamState {
  std::vector<float> m, v;
  uint64_t step = 0;
};
constexpr double ADAM_BETA1 = 0.9;
constexpr double ADAM_BETA2 = 0.999;
constexpr double ADAM_EPSILON = 1e-8;

// The per-batch work of one epoch, split over threads: each thread sums the
// gradient of its slice of the batch into its own buffer; then each thread
// sums one slice of the parameters over every buffer, clears it there and
// takes the Adam step (so the summation order, and the result, depend on
// the thread count only). The buffers are summed whole: a slice of a batch
// of 16384 positions touches nearly every row of the feature weights.
class Trainer {
 public:
  Trainer(FloatNet* net, AdamState* adam, int threads);
  // One pass over `samples` in their order: the mean training loss.
  double Epoch(const std::vector<TrainSample>& samples, size_t batch, double learning_rate);
  // The mean loss over `samples`, in threads.
  double MeanLoss(const std::vector<TrainSample>& samples) const;
  // Seconds spent this far computing gradients, and summing them with the
  // Adam step.
  double gradient_seconds() const { return gradient_seconds_; }
  double update_seconds() const { return update_seconds_; }

 private:
  void Batch(const TrainSample* samples, size_t count, double learning_rate, double* loss);
  void Update(size_t from, size_t to, float scale, double learning_rate);

  FloatNet* net_;
  AdamState* adam_;
  int threads_;
  std::vector<std::vector<float>> gradients_;
  double gradient_seconds_ = 0;
  double update_seconds_ = 0;
};

// The largest and the mean difference, in points, between the float net's
// score and the integer evaluation of its quantised net over `samples`, in
// threads.
struct Gap {
  double largest = 0;
  double mean = 0;
};
Gap QuantisationGap(const FloatNet& net, const QuantisedNet& quantised, const std::vector<TrainSample>& samples,
                       int threads);

// The shuffle every epoch and the split use: the same seed gives the same
// order on every machine.
void SeededShuffle(std::vector<TrainSample>* samples, uint64_t seed);
uint64_t MixBits(uint64_t x);
