/*
 * Trains a one-hidden-layer net on packed positions and turns it to and from its integer form. A
 * sample is unpacked into feature indices, summed into two accumulators, squashed to an output,
 * and compared with its target through a sigmoid; the backward pass retraces that path. The
 * trainer alternates two threaded phases per batch: gradients into per-thread buffers while the
 * weights are only read, then Adam over disjoint parameter slices. Feature order, parameter layout
 * and slice borders have to agree between these steps. Random numbers come from a mixed counter,
 * so a seed fixes the start weights and each shuffle.
 */
#include "nnue/trainer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

static constexpr double INIT_FEATURE_RANGE = 0.1;
static constexpr double POINTS_PER_UNIT = NET_SCALE;

uint64_t MixBits(uint64_t x) {
  // splitmix64's finaliser: every input bit moves every output bit.
  x += 0x9e3779b97f4a7c15ULL;
  // Without the constant added above, an input of 0 would stay 0 through every shift and
  // multiplication.
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// A uniform double in [-1, 1) from a counter stream.
static double Uniform(uint64_t* state) {
  *state += 1;
  // The shift keeps 53 bits, which a double holds exactly; times 2 / 2^53 they span [0, 2), and
  // the subtraction moves that to [-1, 1).
  return static_cast<double>(MixBits(*state) >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

FloatNet InitialNet(int hidden, uint64_t seed) {
  FloatNet net;
  net.hidden = hidden;
  // Both kinds of bias keep this zero, as the loops below fill the two weight ranges only.
  net.params.assign(FloatNet::ParamCount(hidden), 0.0f);
  uint64_t state = MixBits(seed);
  for (size_t i = 0; i < net.FeatureBiasAt(); ++i) net.params[i] = static_cast<float>(INIT_FEATURE_RANGE * Uniform(&state));
  // The range shrinks as the 2 * hidden summed terms grow in number: for hidden 256 it is 1 /
  // sqrt(512), about 0.044.
  double output_range = 1.0 / std::sqrt(2.0 * hidden);
  for (size_t i = net.OutputWeightsAt(); i < net.OutputBiasAt(); ++i)
    net.params[i] = static_cast<float>(output_range * Uniform(&state));
  return net;
}

static double Sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }

// Result and score are stored from White's side and turned round when Black is to move. With Black
// to move, a White win, score 0 and lambda 0.25, the result becomes 0 and the target 0.25 * 0 +
// 0.75 * 0.5 = 0.375.
double TargetOf(const NetPosition& position, double lambda) {
  bool white = position.side == 0;  // white to move
  double result = position.result * 0.5;  // RESULT_BLACK_WON 0, DRAW 1, WHITE_WON 2
  if (!white) result = 1.0 - result;
  double score = white ? position.score : -position.score;
  return lambda * result + (1.0 - lambda) * Sigmoid(score / POINTS_PER_UNIT);
}

void SampleFeatures(const TrainSample& sample, NetFeatures* out) {
  NetPosition position;
  std::string why;
  UnpackPosition(sample.record, &position, &why);
  FeaturesOf(position, out);
}

template <typename Real>
static Real Activation(Real x) {
  // The square of the clamped value: -0.3 gives 0, 0.5 gives 0.25, 1.7 gives 1. Backward holds the
  // matching derivative, so the two change together.
  Real clipped = std::clamp(x, Real(0), Real(1));
  return clipped * clipped;
}

// Fills both accumulators, the side to move's first.
template <typename Real>
static void Accumulate(const Net<Real>& net, const NetFeatures& features, Real* accumulators) {
  int n = net.hidden;
  const Real* weights = net.params.data();
  const Real* bias = weights + net.FeatureBiasAt();
  // The mover's perspective goes first whatever its colour, so the first half of the output
  // weights always belongs to the side to move.
  int order[2] = {features.side, 1 - features.side};
  for (int half = 0; half < 2; ++half) {
    Real* acc = accumulators + static_cast<size_t>(half) * n;
    std::copy(bias, bias + n, acc);
    // Inputs are 0 or 1, so the matrix product reduces to adding the rows of the features present.
    for (int i = 0; i < features.count; ++i) {
      const Real* row = weights + static_cast<size_t>(features.index[order[half]][i]) * n;
      for (int j = 0; j < n; ++j) acc[j] += row[j];
    }
  }
}

// The result is the raw sum before any sigmoid; callers apply the sigmoid for the loss or the
// point scale for a score.
template <typename Real>
static Real OutputOf(const Net<Real>& net, const Real* accumulators) {
  const Real* weights = net.params.data() + net.OutputWeightsAt();
  Real sum = net.params[net.OutputBiasAt()];
  for (int j = 0; j < 2 * net.hidden; ++j) sum += Activation(accumulators[j]) * weights[j];
  return sum;
}

template <typename Real>
Real NetOutput(const Net<Real>& net, const NetFeatures& features) {
  std::vector<Real> accumulators(2 * static_cast<size_t>(net.hidden));
  Accumulate(net, features, accumulators.data());
  return OutputOf(net, accumulators.data());
}

// The backward pass of one sample whose accumulators are filled: d loss /
// d out is `g`.
template <typename Real>
static void Backward(const Net<Real>& net, const NetFeatures& features, const Real* accumulators, Real g,
                     Real* delta, Real* gradient) {
  int n = net.hidden;
  const Real* out_weights = net.params.data() + net.OutputWeightsAt();
  Real* grad_out_weights = gradient + net.OutputWeightsAt();
  gradient[net.OutputBiasAt()] += g;
  for (int j = 0; j < 2 * n; ++j) {
    Real x = accumulators[j];
    grad_out_weights[j] += g * Activation(x);
    // The slope of the squared clamp is 2x strictly between 0 and 1 and zero elsewhere, so a
    // saturated neuron passes nothing back. With g = 0.1, weight 0.5 and x = 0.4 the delta is
    // 0.04.
    delta[j] = (x > Real(0) && x < Real(1)) ? g * out_weights[j] * Real(2) * x : Real(0);
  }
  Real* grad_bias = gradient + net.FeatureBiasAt();
  // One bias vector feeds both accumulators, so its gradient takes the deltas of both halves.
  for (int j = 0; j < n; ++j) grad_bias[j] += delta[j] + delta[n + j];
  // This has to be the order Accumulate used, or each half's deltas would land on the other
  // perspective's rows.
  int order[2] = {features.side, 1 - features.side};
  for (int half = 0; half < 2; ++half) {
    const Real* d = delta + static_cast<size_t>(half) * n;
    for (int i = 0; i < features.count; ++i) {
      Real* row = gradient + static_cast<size_t>(features.index[order[half]][i]) * n;
      for (int j = 0; j < n; ++j) row[j] += d[j];
    }
  }
}

// The buffer is added to and not cleared here; Update zeroes it after use. Loss and gradient are
// sums, which lets slices of a batch be combined before one division by the batch size.
template <typename Real>
double AddGradient(const Net<Real>& net, const TrainSample* samples, size_t count, std::vector<Real>* gradient) {
  std::vector<Real> accumulators(2 * static_cast<size_t>(net.hidden));
  std::vector<Real> delta(2 * static_cast<size_t>(net.hidden));
  NetFeatures features;
  double loss = 0;
  for (size_t s = 0; s < count; ++s) {
    SampleFeatures(samples[s], &features);
    Accumulate(net, features, accumulators.data());
    Real predicted = Real(1) / (Real(1) + std::exp(-OutputOf(net, accumulators.data())));
    Real error = predicted - Real(samples[s].target);
    loss += static_cast<double>(error * error);
    // Chain rule through the square and the sigmoid. For a prediction of 0.5 and a target of 0.75,
    // g = 2 * -0.25 * 0.25 = -0.125; being negative, it makes the descent step raise the output.
    Real g = Real(2) * error * predicted * (Real(1) - predicted);
    Backward(net, features, accumulators.data(), g, delta.data(), gradient->data());
  }
  return loss;
}

template <typename Real>
double SummedLoss(const Net<Real>& net, const TrainSample* samples, size_t count) {
  std::vector<Real> accumulators(2 * static_cast<size_t>(net.hidden));
  NetFeatures features;
  double loss = 0;
  for (size_t s = 0; s < count; ++s) {
    SampleFeatures(samples[s], &features);
    Accumulate(net, features, accumulators.data());
    double error = Sigmoid(static_cast<double>(OutputOf(net, accumulators.data()))) - samples[s].target;
    loss += error * error;
  }
  return loss;
}

// The template bodies live in this source file, so other files can link only against the types
// instantiated here.
template float NetOutput(const Net<float>&, const NetFeatures&);
template double NetOutput(const Net<double>&, const NetFeatures&);
template double AddGradient(const Net<float>&, const TrainSample*, size_t, std::vector<float>*);
template double AddGradient(const Net<double>&, const TrainSample*, size_t, std::vector<double>*);
template double SummedLoss(const Net<float>&, const TrainSample*, size_t);
template double SummedLoss(const Net<double>&, const TrainSample*, size_t);

// Rounds to nearest and saturates symmetrically, so -32768 never occurs.
static int16_t ToInt16(double value) {
  return static_cast<int16_t>(std::clamp(std::lround(value), -32767L, 32767L));
}

// Feature weights and bias are scaled by NET_QA, output weights by NET_QB, and the output bias by
// the product of both.
QuantisedNet Quantise(const FloatNet& net) {
  QuantisedNet out;
  out.hidden = net.hidden;
  const float* p = net.params.data();
  for (size_t i = 0; i < net.FeatureBiasAt(); ++i) out.feature_weights.push_back(ToInt16(p[i] * double(NET_QA)));
  for (size_t i = net.FeatureBiasAt(); i < net.OutputWeightsAt(); ++i)
    out.feature_bias.push_back(ToInt16(p[i] * double(NET_QA)));
  for (size_t i = net.OutputWeightsAt(); i < net.OutputBiasAt(); ++i)
    out.output_weights.push_back(ToInt16(p[i] * double(NET_QB)));
  // Training leaves the output bias unclipped, so it is bounded here: converting a double outside
  // int32's range would be undefined.
  double bias = std::clamp(std::round(p[net.OutputBiasAt()] * double(NET_QA) * NET_QB), -2147483647.0, 2147483647.0);
  out.output_bias = static_cast<int32_t>(bias);
  return out;
}

// The pushes follow the block layout that Net's offsets describe. Rounding is not undone, so a
// weight comes back only to the nearest quantised step.
FloatNet Dequantise(const QuantisedNet& net) {
  FloatNet out;
  out.hidden = net.hidden;
  out.params.reserve(FloatNet::ParamCount(net.hidden));
  for (int16_t w : net.feature_weights) out.params.push_back(static_cast<float>(w / double(NET_QA)));
  for (int16_t b : net.feature_bias) out.params.push_back(static_cast<float>(b / double(NET_QA)));
  for (int16_t w : net.output_weights) out.params.push_back(static_cast<float>(w / double(NET_QB)));
  out.params.push_back(static_cast<float>(net.output_bias / (double(NET_QA) * NET_QB)));
  return out;
}

// The net and Adam state are held by pointer and must outlive the trainer. threads_ is declared
// before gradients_, so it is already set, and at least 1, when it sizes the buffers.
Trainer::Trainer(FloatNet* net, AdamState* adam, int threads)
    : net_(net), adam_(adam), threads_(std::max(1, threads)), gradients_(static_cast<size_t>(threads_)) {
  size_t count = FloatNet::ParamCount(net->hidden);
  // State of the right size, as from a resumed checkpoint, is continued; otherwise the moments and
  // step count start from zero.
  if (adam_->m.size() != count) {
    adam_->m.assign(count, 0.0f);
    adam_->v.assign(count, 0.0f);
    adam_->step = 0;
  }
  for (auto& gradient : gradients_) gradient.assign(count, 0.0f);
}

static double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs work(k) for k = 0 .. threads - 1 at once.
template <typename Work>
static void InThreads(int threads, Work work) {
  // The calling thread takes slice 0 itself. All others are joined before returning, so work may
  // capture the caller's locals by reference and the next phase sees finished results.
  std::vector<std::thread> pool;
  for (int k = 1; k < threads; ++k) pool.emplace_back(work, k);
  work(0);
  for (auto& thread : pool) thread.join();
}

// Slice k ends where k + 1 starts, so nothing is skipped or doubled: 10 items in 4 slices start at
// 0, 2, 5 and 7. With fewer items than slices, some slices are empty.
static size_t SliceStart(size_t count, int slices, int k) { return count * static_cast<size_t>(k) / slices; }

void Trainer::Update(size_t from, size_t to, float scale, double learning_rate) {
  // These undo the pull of zero-initialised moments and need a step of at least 1, or they would
  // be 0 and divide by zero. At step 1, m is 0.1g and correction1 is 0.1, v is 0.001g² and
  // correction2 is 0.001, so the weight moves by about the learning rate against g's sign.
  const double correction1 = 1.0 - std::pow(ADAM_BETA1, static_cast<double>(adam_->step));
  const double correction2 = 1.0 - std::pow(ADAM_BETA2, static_cast<double>(adam_->step));
  const float step_size = static_cast<float>(learning_rate / correction1);
  const float root2 = static_cast<float>(1.0 / std::sqrt(correction2));
  const float b1 = ADAM_BETA1, b2 = ADAM_BETA2, eps = ADAM_EPSILON;
  float* param = net_->params.data();
  float* m = adam_->m.data();
  float* v = adam_->v.data();
  size_t output_bias = net_->OutputBiasAt();
  // Each thread owns its index range in the parameters, moments and every gradient buffer, so no
  // locks are needed.
  for (size_t i = from; i < to; ++i) {
    float g = 0;
    for (auto& gradient : gradients_) {
      g += gradient[i];
      gradient[i] = 0;  // ready for the next batch, while the line is at hand
    }
    g *= scale;
    m[i] = b1 * m[i] + (1 - b1) * g;
    v[i] = b2 * v[i] + (1 - b2) * g * g;
    float updated = param[i] - step_size * m[i] / (std::sqrt(v[i]) * root2 + eps);
    // Clipping after each step keeps the weights within what Quantise can represent; the output
    // bias is exempt.
    param[i] = i == output_bias ? updated : std::clamp(updated, -NET_WEIGHT_CLIP, NET_WEIGHT_CLIP);
  }
}

void Trainer::Batch(const TrainSample* samples, size_t count, double learning_rate, double* loss) {
  auto start = std::chrono::steady_clock::now();
  std::vector<double> losses(static_cast<size_t>(threads_), 0.0);
  // Threads only read the net here and write to their own buffer and loss slot. The join at the
  // end matters, because Update changes the weights.
  InThreads(threads_, [&](int k) {
    auto& gradient = gradients_[static_cast<size_t>(k)];
    size_t from = SliceStart(count, threads_, k), to = SliceStart(count, threads_, k + 1);
    losses[static_cast<size_t>(k)] = AddGradient(*net_, samples + from, to - from, &gradient);
  });
  for (double part : losses) *loss += part;
  auto middle = std::chrono::steady_clock::now();
  gradient_seconds_ += SecondsSince(start);
  // Advanced once per batch, before the update threads start, since all of them read it for the
  // bias corrections.
  ++adam_->step;
  size_t params = net_->params.size();
  float scale = 1.0f / static_cast<float>(count);
  InThreads(threads_, [&](int k) {
    Update(SliceStart(params, threads_, k), SliceStart(params, threads_, k + 1), scale, learning_rate);
  });
  update_seconds_ += SecondsSince(middle);
}

// The last batch may be short: 40000 samples at 16384 give 16384, 16384 and 7232, each averaged
// over its own size. The batch size must be above 0 for the loop to advance. Each batch's loss is
// taken before its own update, so the mean spans changing weights.
double Trainer::Epoch(const std::vector<TrainSample>& samples, size_t batch, double learning_rate) {
  double loss = 0;
  for (size_t from = 0; from < samples.size(); from += batch)
    Batch(samples.data() + from, std::min(batch, samples.size() - from), learning_rate, &loss);
  return samples.empty() ? 0.0 : loss / static_cast<double>(samples.size());
}

// Unlike the loss from Epoch, this one measures a single fixed net. An empty set gives 0.
double Trainer::MeanLoss(const std::vector<TrainSample>& samples) const {
  std::vector<double> losses(static_cast<size_t>(threads_), 0.0);
  InThreads(threads_, [&](int k) {
    size_t from = SliceStart(samples.size(), threads_, k), to = SliceStart(samples.size(), threads_, k + 1);
    losses[static_cast<size_t>(k)] = SummedLoss(*net_, samples.data() + from, to - from);
  });
  double loss = 0;
  for (double part : losses) loss += part;
  return samples.empty() ? 0.0 : loss / static_cast<double>(samples.size());
}

void SeededShuffle(std::vector<TrainSample>* samples, uint64_t seed) {
  // Mixing the seed keeps neighbouring seeds, such as those of successive epochs, from walking the
  // same counter stream one place apart.
  uint64_t state = MixBits(seed);
  // A Fisher-Yates shuffle from the back: slot i - 1 swaps with a slot from 0 to i - 1, then stays
  // fixed. It works in place, so the outcome depends on the incoming order as well as the seed.
  for (size_t i = samples->size(); i > 1; --i) {
    state += 1;
    size_t j = static_cast<size_t>(MixBits(state) % i);
    std::swap((*samples)[i - 1], (*samples)[j]);
  }
}

Gap QuantisationGap(const FloatNet& net, const QuantisedNet& quantised, const std::vector<TrainSample>& samples,
                   int threads) {
  threads = std::max(1, threads);
  std::vector<Gap> gaps(static_cast<size_t>(threads));
  InThreads(threads, [&](int k) {
    NetFeatures features;
    Gap& part = gaps[static_cast<size_t>(k)];
    size_t from = SliceStart(samples.size(), threads, k), to = SliceStart(samples.size(), threads, k + 1);
    for (size_t s = from; s < to; ++s) {
      SampleFeatures(samples[s], &features);
      double points = static_cast<double>(NetOutput(net, features)) * POINTS_PER_UNIT;
      double gap = std::fabs(points - QuantisedScore(quantised, features));
      part.largest = std::max(part.largest, gap);
      // The mean fields hold sums until the division at the end, so slices of unequal size weigh
      // correctly.
      part.mean += gap;
    }
  });
  Gap all;
  for (const Gap& part : gaps) {
    all.largest = std::max(all.largest, part.largest);
    all.mean += part.mean;
  }
  if (!samples.empty()) all.mean /= static_cast<double>(samples.size());
  return all;
}
