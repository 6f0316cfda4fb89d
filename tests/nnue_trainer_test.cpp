// The evaluation net's trainer: its gradient against finite differences,
// training that learns a known function, the net file written, read back
// and refused, the integer evaluation against the float net, the colour
// mirror, the data set's reading, and the program with its checkpoints.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine_setup.h"
#include "eval/nnue.h"
#include "eval/nnue_file.h"
#include "nnue/checkpoint.h"
#include "nnue/netfile.h"
#include "nnue/packed.h"
#include "nnue/trainer.h"
#include "nnue/trainset.h"

namespace {

namespace fs = std::filesystem;

constexpr int KING_CODE = 5;
constexpr int PAWN_CODE = 0;
const int PIECE_POINTS[6] = {80, 260, 270, 400, 800, 0};

fs::path FreshFolder(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("varnholt-nnue-train-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

struct Piece {
  int square;
  int code;  // colour * 6 + type
};

// A record packed by the documented layout, independently of the engine.
PackedPosition Pack(std::vector<Piece> pieces, int side, int white_score, int result) {
  std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.square < b.square; });
  PackedPosition record = {};
  uint64_t occupied = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    occupied |= 1ULL << pieces[i].square;
    record.bytes[8 + i / 2] |= static_cast<uint8_t>(i % 2 == 0 ? pieces[i].code : pieces[i].code << 4);
  }
  for (int i = 0; i < 8; ++i) record.bytes[i] = static_cast<uint8_t>(occupied >> (8 * i));
  uint16_t score = static_cast<uint16_t>(static_cast<int16_t>(white_score));
  record.bytes[24] = static_cast<uint8_t>(score);
  record.bytes[25] = static_cast<uint8_t>(score >> 8);
  record.bytes[26] = static_cast<uint8_t>(result);
  record.bytes[27] = static_cast<uint8_t>(side);
  return record;
}

// Random legal-looking boards: both kings and up to `extra` other pieces,
// no pawn on the first or last rank.
std::vector<Piece> RandomPieces(std::mt19937_64* rng, int extra) {
  std::vector<Piece> pieces;
  std::set<int> used;
  auto free_square = [&](bool pawn) {
    for (;;) {
      int square = static_cast<int>((*rng)() % 64);
      if (pawn && (square < 8 || square >= 56)) continue;
      if (used.insert(square).second) return square;
    }
  };
  pieces.push_back({free_square(false), KING_CODE});
  pieces.push_back({free_square(false), 6 + KING_CODE});
  int count = static_cast<int>((*rng)() % (extra + 1));
  for (int i = 0; i < count; ++i) {
    int type = static_cast<int>((*rng)() % 5);
    int color = static_cast<int>((*rng)() % 2);
    pieces.push_back({free_square(type == PAWN_CODE), color * 6 + type});
  }
  return pieces;
}

int WhiteMaterial(const std::vector<Piece>& pieces) {
  int sum = 0;
  for (const Piece& p : pieces) sum += (p.code < 6 ? 1 : -1) * PIECE_POINTS[p.code % 6];
  return sum;
}

// Positions scored by their material balance, drawn, so that with lambda 0
// the target is sigmoid(material / 320) for the side to move.
std::vector<TrainSample> MaterialSamples(uint64_t seed, int count, int extra) {
  std::mt19937_64 rng(seed);
  std::vector<TrainSample> samples;
  for (int i = 0; i < count; ++i) {
    std::vector<Piece> pieces = RandomPieces(&rng, extra);
    PackedPosition record = Pack(pieces, static_cast<int>(rng() % 2), WhiteMaterial(pieces), RESULT_DRAW);
    NetPosition position;
    std::string why;
    EXPECT_TRUE(UnpackPosition(record, &position, &why)) << why;
    samples.push_back({record, static_cast<float>(TargetOf(position, 0.0))});
  }
  return samples;
}

NetFeatures FeaturesOfSample(const TrainSample& sample) {
  NetFeatures features;
  SampleFeatures(sample, &features);
  return features;
}

// The seeded start with biases spread so that some neurons sit clipped at
// 0, some at 1 and most between: every branch of the activation is used.
FloatNet SpreadNet(int hidden, uint64_t seed, double output_range) {
  FloatNet net = InitialNet(hidden, seed);
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> bias(-0.3, 1.1), out(-output_range, output_range);
  for (size_t i = net.FeatureBiasAt(); i < net.OutputWeightsAt(); ++i) net.params[i] = static_cast<float>(bias(rng));
  for (size_t i = net.OutputWeightsAt(); i < net.OutputBiasAt(); ++i) net.params[i] = static_cast<float>(out(rng));
  net.params[net.OutputBiasAt()] = 0.05f;
  return net;
}

Net<double> InDouble(const FloatNet& net) {
  Net<double> out;
  out.hidden = net.hidden;
  out.params.assign(net.params.begin(), net.params.end());
  return out;
}

// The analytic gradient of the mean loss against central differences, in
// double, on a net of 8 neurons, for every parameter group. Tolerance: 1e-6
// of the gradient's size plus 1e-9 absolute; the differences' own error at
// h = 1e-6 is about 1e-10, and a wrong factor, sign or perspective moves a
// gradient by far more.
TEST(NnueTrainerGradient, MatchesFiniteDifferencesInEveryGroup) {
  const int hidden = 8;
  std::vector<TrainSample> samples = MaterialSamples(11, 6, 12);
  samples[0].target = 0.9f;  // a target the net misses widely
  Net<double> net = InDouble(SpreadNet(hidden, 3, 0.8));
  std::vector<double> gradient(net.params.size(), 0.0);
  AddGradient(net, samples.data(), samples.size(), &gradient);
  for (double& g : gradient) g /= static_cast<double>(samples.size());

  std::set<size_t> active_rows;
  for (const TrainSample& sample : samples) {
    NetFeatures features = FeaturesOfSample(sample);
    for (int p = 0; p < 2; ++p)
      for (int i = 0; i < features.count; ++i) active_rows.insert(features.index[p][i]);
  }
  std::vector<size_t> checked;
  for (size_t row : active_rows)
    for (int j = 0; j < hidden; ++j) checked.push_back(row * hidden + j);
  for (size_t i = net.FeatureBiasAt(); i < net.params.size(); ++i) checked.push_back(i);

  const double h = 1e-6;
  int compared[4] = {0, 0, 0, 0};
  int nonzero = 0;
  for (size_t i : checked) {
    double kept = net.params[i];
    net.params[i] = kept + h;
    double up = SummedLoss(net, samples.data(), samples.size()) / samples.size();
    net.params[i] = kept - h;
    double down = SummedLoss(net, samples.data(), samples.size()) / samples.size();
    net.params[i] = kept;
    double numeric = (up - down) / (2 * h);
    EXPECT_NEAR(gradient[i], numeric, 1e-9 + 1e-6 * std::fabs(numeric)) << "parameter " << i;
    int group = i < net.FeatureBiasAt() ? 0 : i < net.OutputWeightsAt() ? 1 : i < net.OutputBiasAt() ? 2 : 3;
    ++compared[group];
    if (std::fabs(numeric) > 1e-6) ++nonzero;
  }
  EXPECT_EQ(compared[0], static_cast<int>(active_rows.size()) * hidden);
  EXPECT_EQ(compared[1], hidden);
  EXPECT_EQ(compared[2], 2 * hidden);
  EXPECT_EQ(compared[3], 1);
  EXPECT_GT(nonzero, static_cast<int>(checked.size()) / 2) << "most gradients should be alive";
  // A feature no position has gets no gradient.
  for (size_t row = 0; row < NET_FEATURES; ++row) {
    if (active_rows.count(row) != 0) continue;
    for (int j = 0; j < hidden; ++j) ASSERT_EQ(gradient[row * hidden + j], 0.0) << "row " << row;
  }
}

// Material balance is a function the net can learn from a few thousand
// positions: the training loss and the kept-out loss both fall to less than
// a tenth of the start's within 30 epochs (measured: from 0.12 to under
// 0.001), on three threads.
TEST(NnueTrainerTraining, LearnsMaterialOnTrainingAndKeptOutPositions) {
  std::vector<TrainSample> train = MaterialSamples(21, 4000, 10);
  std::vector<TrainSample> validation = MaterialSamples(22, 500, 10);
  FloatNet net = InitialNet(32, 5);
  AdamState adam;
  Trainer trainer(&net, &adam, 3);
  double train_start = trainer.MeanLoss(train), validation_start = trainer.MeanLoss(validation);
  ASSERT_GT(train_start, 0.005);
  double first_epoch = 0, last_epoch = 0;
  for (int epoch = 1; epoch <= 30; ++epoch) {
    SeededShuffle(&train, epoch);
    last_epoch = trainer.Epoch(train, 128, 0.005);
    if (epoch == 1) first_epoch = last_epoch;
  }
  EXPECT_LT(last_epoch, first_epoch);
  EXPECT_LT(trainer.MeanLoss(train), train_start / 10);
  EXPECT_LT(trainer.MeanLoss(validation), validation_start / 10);
  EXPECT_EQ(adam.step, 30u * ((4000 + 127) / 128));
  // The clip holds on every weight but the output bias.
  for (size_t i = 0; i < net.OutputBiasAt(); ++i) ASSERT_LE(std::fabs(net.params[i]), NET_WEIGHT_CLIP);
  // An extra queen (800 points) is worth a lot to the side that has it,
  // whoever moves (measured: about 700).
  std::vector<Piece> kings_queen = {{4, KING_CODE}, {60, 6 + KING_CODE}, {27, 4}};
  for (int side = 0; side < 2; ++side) {
    TrainSample sample = {Pack(kings_queen, side, 0, RESULT_DRAW), 0};
    double points = NetOutput(net, FeaturesOfSample(sample)) * NET_SCALE;
    EXPECT_GT(side == 0 ? points : -points, 300) << "side " << side;
  }
}

// Weights clipped to the bound stay clipped under a learning rate that
// would carry them past it at once.
TEST(NnueTrainerTraining, ClipsWeightsButNotTheOutputBias) {
  std::vector<TrainSample> train = MaterialSamples(31, 300, 10);
  for (TrainSample& sample : train) sample.target = 1.0f;  // pushes the output up without end
  FloatNet net = InitialNet(16, 1);
  AdamState adam;
  Trainer trainer(&net, &adam, 2);
  for (int epoch = 0; epoch < 20; ++epoch) trainer.Epoch(train, 50, 0.5);
  double largest = 0;
  for (size_t i = 0; i < net.OutputBiasAt(); ++i) largest = std::max(largest, std::fabs(double(net.params[i])));
  EXPECT_LE(largest, NET_WEIGHT_CLIP);
  EXPECT_GT(largest, NET_WEIGHT_CLIP - 0.01) << "the rate should have driven some weight to the bound";
  EXPECT_GT(net.params[net.OutputBiasAt()], NET_WEIGHT_CLIP);
}

TEST(NnueTrainerTarget, MixesResultAndScoreForTheSideToMove) {
  struct Case {
    int side, white_score, result;
    double lambda, expected;
  };
  const double s80 = 1.0 / (1.0 + std::exp(-80.0 / 320.0));
  const Case cases[] = {
      {0, 80, RESULT_WHITE_WON, 1.0, 1.0},        {1, 80, RESULT_WHITE_WON, 1.0, 0.0},
      {0, 80, RESULT_DRAW, 1.0, 0.5},             {1, 80, RESULT_BLACK_WON, 1.0, 1.0},
      {0, 80, RESULT_DRAW, 0.0, s80},             {1, 80, RESULT_DRAW, 0.0, 1.0 - s80},
      {1, -80, RESULT_BLACK_WON, 0.5, 0.5 * 1.0 + 0.5 * s80},
  };
  for (const Case& c : cases) {
    NetPosition position = {};
    position.side = c.side;
    position.score = c.white_score;
    position.result = c.result;
    EXPECT_NEAR(TargetOf(position, c.lambda), c.expected, 1e-12)
        << "side " << c.side << " score " << c.white_score << " result " << c.result << " lambda " << c.lambda;
  }
}

// The colour mirror: the board turned upside down, the colours swapped, the
// other side to move.
TrainSample Mirror(const std::vector<Piece>& pieces, int side) {
  std::vector<Piece> mirrored;
  for (const Piece& p : pieces) mirrored.push_back({p.square ^ 56, p.code < 6 ? p.code + 6 : p.code - 6});
  return {Pack(mirrored, 1 - side, 0, RESULT_DRAW), 0};
}

TEST(NnueTrainerMirror, PositionAndColourMirrorScoreAlikeInFloatAndIntegers) {
  FloatNet net = SpreadNet(32, 9, 0.5);
  QuantisedNet quantised = Quantise(net);
  std::mt19937_64 rng(41);
  int different_scores = 0;
  double previous = 0;
  for (int i = 0; i < 200; ++i) {
    std::vector<Piece> pieces = RandomPieces(&rng, 20);
    int side = static_cast<int>(rng() % 2);
    TrainSample original = {Pack(pieces, side, 0, RESULT_DRAW), 0};
    TrainSample mirror = Mirror(pieces, side);
    NetFeatures a = FeaturesOfSample(original), b = FeaturesOfSample(mirror);
    double output = NetOutput(net, a);
    // The float sums run over the pieces in another order: equal to rounding.
    EXPECT_NEAR(output, NetOutput(net, b), 1e-5) << "position " << i;
    EXPECT_EQ(QuantisedScore(quantised, a), QuantisedScore(quantised, b)) << "position " << i;
    if (std::fabs(output - previous) > 1e-3) ++different_scores;
    previous = output;
  }
  EXPECT_GT(different_scores, 150) << "the positions should not all score alike";
}

// A board and the same board with the other side to move are different
// positions to the net: the mirror's equality is not a blind spot.
TEST(NnueTrainerMirror, SideToMoveChangesTheScore) {
  FloatNet net = SpreadNet(32, 9, 0.5);
  std::mt19937_64 rng(43);
  std::vector<Piece> pieces = RandomPieces(&rng, 20);
  TrainSample white = {Pack(pieces, 0, 0, RESULT_DRAW), 0}, black = {Pack(pieces, 1, 0, RESULT_DRAW), 0};
  EXPECT_GT(std::fabs(NetOutput(net, FeaturesOfSample(white)) - NetOutput(net, FeaturesOfSample(black))), 1e-3);
}

std::vector<TrainSample> FixedPositions() { return MaterialSamples(51, 300, 30); }

// The integer evaluation is the float net of the dequantised weights, cut
// to whole points: within a point of it. Against the float net itself the
// rounding adds up: each output weight is rounded to 1/1024 and each
// feature weight to 1/255, so the gap grows with the root of the summed
// squared activations. On this net of 256 neurons, most of them alive, the
// gap is about 3.2 points on average and 13 at most (measured; with output
// weights rounded to 1/64 it was 11 and 40); the bounds below are half as
// much again, and a wrong scale anywhere is off by hundreds.
TEST(NnueTrainerQuantise, IntegerScoreFollowsTheFloatNet) {
  FloatNet net = SpreadNet(256, 13, 0.2);
  QuantisedNet quantised = Quantise(net);
  FloatNet dequantised = Dequantise(quantised);
  std::vector<TrainSample> positions = FixedPositions();
  double largest_exact = 0;
  for (const TrainSample& sample : positions) {
    NetFeatures features = FeaturesOfSample(sample);
    double exact = NetOutput(dequantised, features) * NET_SCALE;
    largest_exact = std::max(largest_exact, std::fabs(exact - QuantisedScore(quantised, features)));
  }
  EXPECT_LT(largest_exact, 1.0 + 1e-3);
  Gap gap = QuantisationGap(net, quantised, positions, 3);
  EXPECT_LT(gap.largest, 20.0) << "mean " << gap.mean;
  EXPECT_LT(gap.mean, 5.0);
  EXPECT_GT(gap.mean, 0.0);
}

QuantisedNet SmallNetWithText() {
  QuantisedNet net = Quantise(SpreadNet(16, 17, 0.5));
  net.provenance = "trained on nothing\nseed 17, ünïcode\n";
  return net;
}

std::vector<uint8_t> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(NnueNetFile, WrittenAndReadBackIsByteIdenticalAndScoresTheSame) {
  fs::path dir = FreshFolder("netfile");
  QuantisedNet net = SmallNetWithText();
  std::string error;
  ASSERT_TRUE(WriteNetFile(dir / "a.vnn", net, &error)) << error;
  std::vector<uint8_t> written = FileBytes(dir / "a.vnn");
  EXPECT_EQ(written.size(), 24 + 2 * (768 * 16 + 16 + 32) + 4 + 4 + net.provenance.size() + 8);
  EXPECT_EQ(std::string(written.begin(), written.begin() + 8), "VNHNET01");
  QuantisedNet back;
  ASSERT_TRUE(ReadNetFile(dir / "a.vnn", &back, &error)) << error;
  EXPECT_EQ(EncodeNet(back), written);
  EXPECT_EQ(back.provenance, net.provenance);
  EXPECT_EQ(back.feature_weights, net.feature_weights);
  for (const TrainSample& sample : FixedPositions()) {
    NetFeatures features = FeaturesOfSample(sample);
    ASSERT_EQ(QuantisedScore(back, features), QuantisedScore(net, features));
  }
  EXPECT_FALSE(fs::exists(dir / "a.vnn.part"));
}

// The layout of the fields: a fixture whose every value is known.
TEST(NnueNetFile, FieldsStandWhereTheFormatSays) {
  QuantisedNet net;
  net.hidden = 16;
  net.feature_weights.assign(768 * 16, 0);
  net.feature_weights[1 * 16 + 2] = -2;  // feature 1, neuron 2
  net.feature_bias.assign(16, 7);
  net.output_weights.assign(32, 0);
  net.output_weights[16] = 300;  // the other side's first neuron
  net.output_bias = -70000;
  net.provenance = "xy";
  std::vector<uint8_t> bytes = EncodeNet(net);
  auto u32 = [&](size_t at) { return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24; };
  EXPECT_EQ(u32(8), 16u);
  EXPECT_EQ(u32(12), 255u);
  EXPECT_EQ(u32(16), uint32_t(NET_QB));
  EXPECT_EQ(u32(20), 320u);
  size_t weight = 24 + 2 * (16 + 2);
  EXPECT_EQ(bytes[weight], 0xFE);
  EXPECT_EQ(bytes[weight + 1], 0xFF);
  size_t bias = 24 + 2 * 768 * 16;
  EXPECT_EQ(bytes[bias], 7);
  size_t outputs = bias + 2 * 16;
  EXPECT_EQ(bytes[outputs + 2 * 16], 300 & 0xFF);
  EXPECT_EQ(bytes[outputs + 2 * 16 + 1], 300 >> 8);
  size_t output_bias = outputs + 2 * 32;
  EXPECT_EQ(static_cast<int32_t>(u32(output_bias)), -70000);
  EXPECT_EQ(u32(output_bias + 4), 2u);
  EXPECT_EQ(bytes[output_bias + 8], 'x');
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (size_t i = 0; i + 8 < bytes.size(); ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ULL;
  uint64_t stored = 0;
  for (int i = 0; i < 8; ++i) stored |= uint64_t(bytes[bytes.size() - 8 + i]) << (8 * i);
  EXPECT_EQ(stored, hash);
}

TEST(NnueNetFile, RefusesDamagedFilesWithTheReason) {
  fs::path dir = FreshFolder("refuse");
  std::vector<uint8_t> good = EncodeNet(SmallNetWithText());
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  auto changed = [&](size_t at, uint8_t value) {
    std::vector<uint8_t> bytes = good;
    bytes[at] = value;
    return bytes;
  };
  std::vector<Case> cases = {
      {"empty", {}, "not a net file of version VNHNET01 at byte offset 0"},
      {"version", changed(7, '2'), "not a net file of version VNHNET01"},
      {"header", std::vector<uint8_t>(good.begin(), good.begin() + 12), "a header cut short at byte offset 12"},
      {"hidden", changed(8, 20), "a hidden size of 20, not a multiple of 16 from 16 to 1024 at byte offset 8"},
      {"qa", changed(12, 0), "QA 0 instead of 255 at byte offset 12"},
      {"qb", changed(17, 0), "QB 0 instead of 1024 at byte offset 16"},
      {"scale", changed(20, 100), "SCALE 356 instead of 320 at byte offset 20"},  // 0x164
      {"weights", std::vector<uint8_t>(good.begin(), good.begin() + 1000), "a file cut short in its weights"},
      {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 1), "shorter than the"},
      {"longer", [&] { auto b = good; b.push_back(0); return b; }(), "longer than the"},
      {"checksum", changed(100, good[100] ^ 1), "a checksum that does not match the file's bytes"},
      {"provenance", changed(good.size() - 12, good[good.size() - 12] ^ 0x20), "checksum"},
  };
  for (const Case& c : cases) {
    fs::path path = dir / (std::string(c.name) + ".vnn");
    WriteBytes(path, c.bytes);
    QuantisedNet net;
    std::string error;
    EXPECT_FALSE(ReadNetFile(path, &net, &error)) << c.name;
    EXPECT_EQ(error.rfind(path.string() + ": ", 0), 0u) << c.name << ": " << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
  QuantisedNet net;
  std::string error;
  EXPECT_FALSE(ReadNetFile(dir / "absent.vnn", &net, &error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
}

// The engine's own reader and inference (eval/), written apart from the
// trainer from the same format: it reads the trainer's file to the same
// parameters, writes them back to the same bytes, and scores positions of
// both colours to move as the trainer's integer evaluation does.
TEST(NnueNetFile, EngineReadsTheTrainersFileAndScoresAlike) {
  QuantisedNet trained = Quantise(SpreadNet(256, 29, 0.5));
  trained.provenance = "cross-check";
  std::vector<uint8_t> bytes = EncodeNet(trained);
  NetParameters engine_net;
  uint64_t checksum = 0;
  std::string error;
  ASSERT_TRUE(DecodeNet(bytes.data(), bytes.size(), "trainer net", &engine_net, &checksum, &error)) << error;
  EXPECT_EQ(engine_net.hidden, trained.hidden);
  EXPECT_EQ(engine_net.feature_weights, trained.feature_weights);
  EXPECT_EQ(engine_net.feature_bias, trained.feature_bias);
  EXPECT_EQ(engine_net.output_weights, trained.output_weights);
  EXPECT_EQ(engine_net.output_bias, trained.output_bias);
  EXPECT_EQ(engine_net.provenance, trained.provenance);
  EXPECT_EQ(EncodeNet(engine_net), bytes);

  InitEngineForTests();
  ASSERT_TRUE(LoadNetImage(bytes.data(), bytes.size(), "trainer net", &error)) << error;
  const char* fens[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "8/8/8/4k3/8/8/3QK3/8 b - - 0 1",
      "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
      "r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 b - - 0 7",
  };
  std::set<int> scores;
  for (const char* fen : fens) {
    LoadFenText(fen);
    NetPosition position;
    std::string why;
    ASSERT_TRUE(UnpackPosition(PackCurrentPosition(0, RESULT_DRAW, 0), &position, &why)) << why;
    NetFeatures features;
    FeaturesOf(position, &features);
    NetAccumulator accumulator;
    RefreshNetAccumulator(&accumulator);
    int engine_score = EvaluateNet(accumulator, position.side);
    EXPECT_EQ(engine_score, QuantisedScore(trained, features)) << fen;
    scores.insert(engine_score);
  }
  EXPECT_GT(scores.size(), 4u) << "the positions should not score alike";
  UseBuiltInNet();
}

TEST(NnueCheckpoint, KeepsTheNetAdamAndHistoryAndRefusesDamage) {
  fs::path dir = FreshFolder("checkpoint");
  Checkpoint saved;
  saved.net = SpreadNet(16, 23, 0.5);
  saved.adam.m.assign(saved.net.params.size(), 0.25f);
  saved.adam.v.assign(saved.net.params.size(), 0.5f);
  saved.adam.m[3] = -1.5f;
  saved.adam.step = 1234567;
  saved.epochs_done = 7;
  saved.history = "command: a b c\n";
  std::string error;
  ASSERT_TRUE(WriteCheckpoint(dir / "c.vck", saved, &error)) << error;
  EXPECT_TRUE(LooksLikeCheckpoint(dir / "c.vck"));
  Checkpoint back;
  ASSERT_TRUE(ReadCheckpoint(dir / "c.vck", &back, &error)) << error;
  EXPECT_EQ(back.net.hidden, 16);
  EXPECT_EQ(back.net.params, saved.net.params);
  EXPECT_EQ(back.adam.m, saved.adam.m);
  EXPECT_EQ(back.adam.v, saved.adam.v);
  EXPECT_EQ(back.adam.step, saved.adam.step);
  EXPECT_EQ(back.epochs_done, 7);
  EXPECT_EQ(back.history, saved.history);

  std::vector<uint8_t> bytes = FileBytes(dir / "c.vck");
  WriteBytes(dir / "short.vck", std::vector<uint8_t>(bytes.begin(), bytes.end() - 4));
  EXPECT_FALSE(ReadCheckpoint(dir / "short.vck", &back, &error));
  EXPECT_NE(error.find("not the"), std::string::npos) << error;
  bytes[200] ^= 1;
  WriteBytes(dir / "flipped.vck", bytes);
  EXPECT_FALSE(ReadCheckpoint(dir / "flipped.vck", &back, &error));
  EXPECT_NE(error.find("checksum"), std::string::npos) << error;
  WriteBytes(dir / "net.vnn", EncodeNet(SmallNetWithText()));
  EXPECT_FALSE(LooksLikeCheckpoint(dir / "net.vnn"));
  EXPECT_FALSE(ReadCheckpoint(dir / "net.vnn", &back, &error));
}

void WriteData(const fs::path& path, const std::vector<TrainSample>& samples) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  WritePackedHeader(file);
  for (const TrainSample& s : samples) std::fwrite(s.record.bytes, 1, PACKED_RECORD_BYTES, file);
  std::fclose(file);
}

std::set<uint64_t> KeysOf(const std::vector<TrainSample>& samples) {
  std::set<uint64_t> keys;
  for (const TrainSample& s : samples) keys.insert(PackedBoardKey(s.record));
  return keys;
}

// Boards found twice, in one file or across two, are kept once; the share
// kept out is the seeded one and never meets the training positions.
TEST(NnueTrainingData, KeepsEachBoardOnceAndSplitsBySeed) {
  fs::path dir = FreshFolder("data");
  std::vector<TrainSample> a = MaterialSamples(61, 3000, 12), b = MaterialSamples(62, 1000, 12);
  std::vector<TrainSample> b_with_repeats = b;
  b_with_repeats.insert(b_with_repeats.end(), a.begin(), a.begin() + 500);  // across files
  b_with_repeats.insert(b_with_repeats.end(), b.begin(), b.begin() + 100);  // within a file
  WriteData(dir / "a.bin", a);
  WriteData(dir / "b.bin", b_with_repeats);
  std::set<uint64_t> distinct = KeysOf(a);
  for (uint64_t key : KeysOf(b)) distinct.insert(key);

  DataOptions options;
  options.files = {(dir / "a.bin").string(), (dir / "b.bin").string()};
  options.validate_share = 0.1;
  options.seed = 5;
  TrainingData data;
  std::string error;
  ASSERT_TRUE(LoadTrainingData(options, &data, &error)) << error;
  EXPECT_EQ(data.records_read, 4600);
  EXPECT_EQ(data.distinct, static_cast<long long>(distinct.size()));
  EXPECT_EQ(data.train.size() + data.validation.size(), distinct.size());
  std::set<uint64_t> train_keys = KeysOf(data.train), validation_keys = KeysOf(data.validation);
  EXPECT_EQ(train_keys.size(), data.train.size());
  for (uint64_t key : validation_keys) {
    EXPECT_EQ(train_keys.count(key), 0u);
    EXPECT_TRUE(KeptForValidation(key, 5, 0.1));
  }
  double share = static_cast<double>(data.validation.size()) / distinct.size();
  EXPECT_GT(share, 0.07);
  EXPECT_LT(share, 0.13);
  ASSERT_EQ(data.file_lines.size(), 2u);
  EXPECT_NE(data.file_lines[1].find("1600 records"), std::string::npos) << data.file_lines[1];

  // Another seed keeps out other positions; the same seed the same ones.
  TrainingData again, other;
  ASSERT_TRUE(LoadTrainingData(options, &again, &error)) << error;
  EXPECT_EQ(KeysOf(again.validation), validation_keys);
  options.seed = 6;
  ASSERT_TRUE(LoadTrainingData(options, &other, &error)) << error;
  EXPECT_NE(KeysOf(other.validation), validation_keys);
}

// With --validate files, their boards are the kept-out set and stay out of
// training even where a training file holds them too.
TEST(NnueTrainingData, ValidationFilesKeepTheirBoardsOutOfTraining) {
  fs::path dir = FreshFolder("validate");
  std::vector<TrainSample> train = MaterialSamples(71, 2000, 12), held = MaterialSamples(72, 300, 12);
  std::vector<TrainSample> train_with_held = train;
  train_with_held.insert(train_with_held.end(), held.begin(), held.begin() + 50);
  WriteData(dir / "train.bin", train_with_held);
  WriteData(dir / "held.bin", held);
  DataOptions options;
  options.files = {(dir / "train.bin").string()};
  options.validate_files = {(dir / "held.bin").string()};
  TrainingData data;
  std::string error;
  ASSERT_TRUE(LoadTrainingData(options, &data, &error)) << error;
  std::set<uint64_t> held_keys = KeysOf(held), train_only;
  for (uint64_t key : KeysOf(train))
    if (held_keys.count(key) == 0) train_only.insert(key);
  EXPECT_EQ(KeysOf(data.validation), held_keys);
  EXPECT_EQ(KeysOf(data.train), train_only);
  EXPECT_EQ(data.train.size(), train_only.size());
}

// A file still being written may end inside a record: the plain reader
// refuses it, the growing reader takes its whole records and leaves the
// file as it was.
TEST(NnueTrainingData, GrowingFileIsReadToItsLastWholeRecord) {
  fs::path dir = FreshFolder("growing");
  std::vector<TrainSample> samples = MaterialSamples(81, 40, 12);
  WriteData(dir / "g.bin", samples);
  std::vector<uint8_t> bytes = FileBytes(dir / "g.bin");
  bytes.resize(bytes.size() - 20);  // the last record 12 bytes in
  WriteBytes(dir / "g.bin", bytes);
  std::vector<PackedPosition> records;
  std::string error;
  EXPECT_FALSE(ReadPackedFile(dir / "g.bin", &records, &error));
  EXPECT_NE(error.find("12 bytes of a record cut short"), std::string::npos) << error;
  ASSERT_TRUE(ReadGrowingPackedFile(dir / "g.bin", &records, &error)) << error;
  EXPECT_EQ(records.size(), 39u);
  EXPECT_EQ(fs::file_size(dir / "g.bin"), bytes.size());
  DataOptions options;
  options.files = {(dir / "g.bin").string()};
  TrainingData data;
  EXPECT_FALSE(LoadTrainingData(options, &data, &error));
  options.growing = true;
  ASSERT_TRUE(LoadTrainingData(options, &data, &error)) << error;
  EXPECT_EQ(data.records_read, 39);
}

int RunTrainer(const std::string& arguments, const fs::path& log) {
  std::string command = std::string(VARNHOLT_NNUE_TRAIN_BINARY) + " " + arguments + " > " + log.string() + " 2>&1";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string TextOf(const fs::path& path) {
  std::vector<uint8_t> bytes = FileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// The program end to end: three epochs at once, and two then a resumed
// third, give the same weights; each epoch leaves its net file with the
// provenance, and a start from a net file goes on from its weights.
TEST(NnueTrainProgram, ResumedRunMatchesAnUnbrokenOne) {
  fs::path dir = FreshFolder("program");
  WriteData(dir / "data-1.bin", MaterialSamples(91, 3000, 12));
  WriteData(dir / "data-2.bin", MaterialSamples(92, 1000, 12));
  std::string common = "--hidden 16 --batch 256 --threads 2 --seed 3 --lambda 0 --drop-every 2 " +
                       (dir / "data-1.bin").string() + " " + (dir / "data-2.bin").string();
  ASSERT_EQ(RunTrainer("--out " + (dir / "whole").string() + " --epochs 3 " + common, dir / "whole.log"), 0)
      << TextOf(dir / "whole.log");
  ASSERT_EQ(RunTrainer("--out " + (dir / "broken").string() + " --epochs 2 " + common, dir / "broken.log"), 0)
      << TextOf(dir / "broken.log");
  EXPECT_FALSE(fs::exists(dir / "broken" / "net-epoch3.vnn"));
  ASSERT_EQ(RunTrainer("--resume " + (dir / "broken").string() + " --epochs 3 " + common, dir / "resumed.log"), 0)
      << TextOf(dir / "resumed.log");
  std::string log = TextOf(dir / "whole.log");
  for (const char* line : {"epoch 1: train loss", "epoch 3: train loss", "validation loss", "positions/s",
                           "differs from the float net's by at most"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_EQ(TextOf(dir / "resumed.log").find("epoch 1:"), std::string::npos);
  // The lowest kept-out loss of the run names its epoch and net file.
  double lowest = 1;
  int lowest_epoch = 0;
  for (int epoch = 1; epoch <= 3; ++epoch) {
    std::string key = "epoch " + std::to_string(epoch) + ": train loss ";
    size_t at = log.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    size_t loss_at = log.find("validation loss ", at);
    double loss = std::stod(log.substr(loss_at + 16));
    if (loss < lowest) lowest = loss, lowest_epoch = epoch;
  }
  std::string best = "after epoch " + std::to_string(lowest_epoch) + ", " + (dir / "whole").string() + "/net-epoch" +
                     std::to_string(lowest_epoch) + ".vnn";
  EXPECT_NE(log.find("lowest validation loss of this run: "), std::string::npos) << log;
  EXPECT_NE(log.find(best), std::string::npos) << best << "\n" << log;

  QuantisedNet whole, resumed;
  std::string error;
  ASSERT_TRUE(ReadNetFile(dir / "whole" / "net-epoch3.vnn", &whole, &error)) << error;
  ASSERT_TRUE(ReadNetFile(dir / "broken" / "net-epoch3.vnn", &resumed, &error)) << error;
  EXPECT_EQ(whole.feature_weights, resumed.feature_weights);
  EXPECT_EQ(whole.output_weights, resumed.output_weights);
  EXPECT_EQ(whole.output_bias, resumed.output_bias);
  for (const char* part : {"command: ", "data-1.bin: 3000 records", "data-2.bin: 1000 records",
                           "epochs: 3 of 3", "seed: 3", "start: random weights", "date: 20", "trainer: "})
    EXPECT_NE(whole.provenance.find(part), std::string::npos) << part << "\n" << whole.provenance;
  EXPECT_NE(resumed.provenance.find("resumed after epoch 2"), std::string::npos) << resumed.provenance;
  Checkpoint checkpoint;
  ASSERT_TRUE(ReadCheckpoint(dir / "whole" / "checkpoint.vck", &checkpoint, &error)) << error;
  EXPECT_EQ(checkpoint.epochs_done, 3);
  EXPECT_EQ(Quantise(checkpoint.net).feature_weights, whole.feature_weights);

  // From a net file: the run's first net starts from those weights.
  ASSERT_EQ(RunTrainer("--out " + (dir / "started").string() + " --epochs 1 --lr 1e-9 --start " +
                           (dir / "whole" / "net-epoch3.vnn").string() + " " + common,
                       dir / "started.log"),
            0)
      << TextOf(dir / "started.log");
  QuantisedNet started;
  ASSERT_TRUE(ReadNetFile(dir / "started" / "net-epoch1.vnn", &started, &error)) << error;
  EXPECT_EQ(started.feature_weights, whole.feature_weights);
  EXPECT_NE(started.provenance.find("start: net file"), std::string::npos) << started.provenance;
}

TEST(NnueTrainProgram, RefusesBadArgumentsAndFiles) {
  fs::path dir = FreshFolder("arguments");
  WriteData(dir / "d.bin", MaterialSamples(93, 100, 12));
  std::string data = (dir / "d.bin").string();
  struct Case {
    std::string arguments;
    const char* message;
  };
  const Case cases[] = {
      {data, "--out DIR is needed"},
      {"--out " + (dir / "o").string(), "no data files"},
      {"--out " + (dir / "o").string() + " --hidden 20 " + data, "--hidden must be a multiple of 16"},
      {"--out " + (dir / "o").string() + " --lambda 2 " + data, "--lambda: 2 is no number in its range"},
      {"--out " + (dir / "o").string() + " --frobnicate " + data, "unknown option --frobnicate"},
      {"--out " + (dir / "o").string() + " " + (dir / "absent.bin").string(), "absent.bin: cannot be read"},
      {"--resume " + (dir / "nothing").string() + " " + data, "checkpoint.vck: cannot be read"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(RunTrainer(c.arguments, dir / "log"), 0) << c.arguments;
    std::string log = TextOf(dir / "log");
    EXPECT_NE(log.find(c.message), std::string::npos) << c.arguments << "\n" << log;
  }
}

}  // namespace
