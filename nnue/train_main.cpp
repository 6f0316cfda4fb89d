// Trains the evaluation net on the packed positions of varnholt_nnue_datagen:
//
//   varnholt_nnue_train --out DIR [options] DATA.bin...
//     --hidden N         hidden neurons per perspective (256)
//     --epochs E         epochs in all (12)
//     --lr X             Adam's learning rate at the start (0.001)
//     --lr-drop F        the rate's factor every --drop-every epochs (0.3)
//     --drop-every K     (5)
//     --batch B          positions per mini-batch (16384)
//     --lambda L         the result's share of the target (0.25)
//     --seed S           start weights, split and shuffles (1)
//     --threads T        (the machine's cores)
//     --validate-share X the seeded share of positions kept out (0.02)
//     --validate FILE    a file kept out instead (repeatable): whole games,
//                        where the share's positions come from games whose
//                        other positions are trained on, and so miss a net
//                        that learns the games rather than chess
//     --start FILE       a net file or checkpoint to start from
//     --resume DIR       go on from DIR's checkpoint (its last epoch)
//     --growing          read only the whole records of files still written
//
// After every epoch: the training and validation losses, the time and the
// rate, the largest gap between the float net's and the quantised net's
// score over the validation positions; DIR/checkpoint.vck (float, with
// Adam's state) and DIR/net-epochN.vnn with its provenance. At the end, the
// epoch whose net scored the kept-out positions best.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "nnue/checkpoint.h"
#include "nnue/netfile.h"
#include "nnue/trainer.h"
#include "nnue/trainset.h"

#ifndef VARNHOLT_SOURCE_DIR
#define VARNHOLT_SOURCE_DIR "."
#endif

static constexpr const char* CHECKPOINT_NAME = "checkpoint.vck";

struct Settings {
  int hidden = 256;
  int epochs = 12;
  double lr = 0.001;
  double lr_drop = 0.3;
  int drop_every = 5;
  size_t batch = 16384;
  int threads = 0;
  std::string out, start, resume;
  DataOptions data;
  std::string command;
};

static void Usage(const char* why) {
  std::fprintf(stderr,
               "varnholt_nnue_train: %s\n"
               "usage: varnholt_nnue_train --out DIR [--hidden N] [--epochs E] [--lr X] [--lr-drop F]\n"
               "         [--drop-every K] [--batch B] [--lambda L] [--seed S] [--threads T]\n"
               "         [--validate-share X | --validate FILE...] [--start FILE | --resume DIR] [--growing]\n"
               "         DATA.bin...\n",
               why);
  std::exit(2);
}

static bool Number(const char* text, double low, double high, double* out) {
  char* end = nullptr;
  double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(value >= low && value <= high)) return false;
  *out = value;
  return true;
}

static double NumberArgument(int argc, char** argv, int* i, double low, double high) {
  if (*i + 1 >= argc) Usage((std::string(argv[*i]) + " needs a value").c_str());
  double value;
  if (!Number(argv[*i + 1], low, high, &value))
    Usage((std::string(argv[*i]) + ": " + argv[*i + 1] + " is no number in its range").c_str());
  ++*i;
  return value;
}

static std::string TextArgument(int argc, char** argv, int* i) {
  if (*i + 1 >= argc) Usage((std::string(argv[*i]) + " needs a value").c_str());
  return argv[++*i];
}

static Settings Parse(int argc, char** argv) {
  Settings s;
  s.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int i = 0; i < argc; ++i) {
    if (i > 0) s.command += ' ';
    s.command += argv[i];
  }
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--hidden") s.hidden = static_cast<int>(NumberArgument(argc, argv, &i, 1, MAX_NET_HIDDEN));
    else if (a == "--epochs") s.epochs = static_cast<int>(NumberArgument(argc, argv, &i, 1, 1e6));
    else if (a == "--lr") s.lr = NumberArgument(argc, argv, &i, 1e-9, 1);
    else if (a == "--lr-drop") s.lr_drop = NumberArgument(argc, argv, &i, 1e-6, 1);
    else if (a == "--drop-every") s.drop_every = static_cast<int>(NumberArgument(argc, argv, &i, 1, 1e6));
    else if (a == "--batch") s.batch = static_cast<size_t>(NumberArgument(argc, argv, &i, 1, 1e8));
    else if (a == "--lambda") s.data.lambda = NumberArgument(argc, argv, &i, 0, 1);
    else if (a == "--seed") s.data.seed = static_cast<uint64_t>(NumberArgument(argc, argv, &i, 0, 1e15));
    else if (a == "--threads") s.threads = static_cast<int>(NumberArgument(argc, argv, &i, 1, 1024));
    else if (a == "--validate-share") s.data.validate_share = NumberArgument(argc, argv, &i, 0, 0.5);
    else if (a == "--validate") s.data.validate_files.push_back(TextArgument(argc, argv, &i));
    else if (a == "--out") s.out = TextArgument(argc, argv, &i);
    else if (a == "--start") s.start = TextArgument(argc, argv, &i);
    else if (a == "--resume") s.resume = TextArgument(argc, argv, &i);
    else if (a == "--growing") s.data.growing = true;
    else if (a.size() > 1 && a[0] == '-') Usage(("unknown option " + a).c_str());
    else s.data.files.push_back(a);
  }
  if (s.out.empty()) s.out = s.resume;
  if (s.out.empty()) Usage("--out DIR is needed");
  if (s.data.files.empty()) Usage("no data files");
  if (!s.start.empty() && !s.resume.empty()) Usage("--start and --resume exclude each other");
  if (!NetHiddenSupported(s.hidden)) Usage("--hidden must be a multiple of 16 from 16 to 1024");
  return s;
}

static std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

static std::string TrainerCommit() {
  std::string command = std::string("git -C '") + VARNHOLT_SOURCE_DIR + "' describe --always --dirty 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "unknown";
  char line[256] = {};
  std::string text = std::fgets(line, sizeof line, pipe) != nullptr ? Trimmed(line) : "";
  pclose(pipe);
  return text.empty() ? "unknown" : text;
}

static std::string UtcNow() {
  std::time_t now = std::time(nullptr);
  std::tm parts;
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

static void Fail(const std::string& message) {
  std::fprintf(stderr, "varnholt_nnue_train: %s\n", message.c_str());
  std::exit(1);
}

// The run's start: a checkpoint to resume, a net or checkpoint to start
// from, or seeded random weights. The history line says which.
static Checkpoint StartingPoint(const Settings& s) {
  Checkpoint start;
  std::string error;
  if (!s.resume.empty()) {
    std::string path = s.resume + "/" + CHECKPOINT_NAME;
    if (!ReadCheckpoint(path, &start, &error)) Fail(error);
    start.history += "resumed after epoch " + std::to_string(start.epochs_done) + " from " + path + ": " + s.command + "\n";
    return start;
  }
  start.history = "command: " + s.command + "\n";
  if (s.start.empty()) {
    start.net = InitialNet(s.hidden, s.data.seed);
    start.history += "start: random weights, seed " + std::to_string(s.data.seed) + "\n";
  } else if (LooksLikeCheckpoint(s.start)) {
    Checkpoint from;
    if (!ReadCheckpoint(s.start, &from, &error)) Fail(error);
    start.net = from.net;
    start.history += "start: checkpoint " + s.start + " (after its epoch " + std::to_string(from.epochs_done) +
                     "), fresh Adam state\n";
  } else {
    QuantisedNet net;
    if (!ReadNetFile(s.start, &net, &error)) Fail(error);
    start.net = Dequantise(net);
    start.history += "start: net file " + s.start + "\n";
  }
  return start;
}

static double LearningRate(const Settings& s, int epoch) {
  return s.lr * std::pow(s.lr_drop, (epoch - 1) / s.drop_every);
}

static std::string Provenance(const Settings& s, const TrainingData& data, const Checkpoint& state) {
  std::string text = "Varnholt evaluation net (768 -> " + std::to_string(state.net.hidden) +
                     ") x 2 -> 1, trained by varnholt_nnue_train\n" + state.history + "data:\n";
  for (const std::string& line : data.file_lines) text += "  " + line + "\n";
  std::string split = s.data.validate_files.empty()
                          ? "a seeded share of " + std::to_string(s.data.validate_share)
                          : "the --validate files";
  text += "positions: " + std::to_string(data.records_read) + " read, " + std::to_string(data.distinct) +
          " distinct boards, " + std::to_string(data.train.size()) + " trained on, " +
          std::to_string(data.validation.size()) + " kept out for validation (" + split + ")\n";
  char settings[256];
  std::snprintf(settings, sizeof settings,
                "epochs: %d of %d; lambda %g, learning rate %g times %g every %d epochs, batch %zu, Adam\n",
                state.epochs_done, s.epochs, s.data.lambda, s.lr, s.lr_drop, s.drop_every, s.batch);
  text += settings;
  text += "seed: " + std::to_string(s.data.seed) + "\n";
  text += "date: " + UtcNow() + "\n";
  text += "trainer: " + TrainerCommit() + "\n";
  return text;
}

static void SaveEpoch(const Settings& s, const TrainingData& data, const Checkpoint& state, const QuantisedNet& net) {
  std::string error;
  if (!WriteCheckpoint(s.out + "/" + CHECKPOINT_NAME, state, &error)) Fail(error);
  QuantisedNet with_text = net;
  with_text.provenance = Provenance(s, data, state);
  std::string path = s.out + "/net-epoch" + std::to_string(state.epochs_done) + ".vnn";
  if (!WriteNetFile(path, with_text, &error)) Fail(error);
  std::printf("  wrote %s\n", path.c_str());
}

int main(int argc, char** argv) {
  Settings s = Parse(argc, argv);
  std::error_code made;
  std::filesystem::create_directories(s.out, made);
  if (made) Fail(s.out + ": cannot be made (" + made.message() + ")");
  TrainingData data;
  std::string error;
  auto load_start = std::chrono::steady_clock::now();
  if (!LoadTrainingData(s.data, &data, &error)) Fail(error);
  double load_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - load_start).count();
  std::printf("%lld records, %lld distinct boards: %zu to train on, %zu kept out (%.1f s to read)\n",
              data.records_read, data.distinct, data.train.size(), data.validation.size(), load_seconds);
  if (data.train.empty()) Fail("no positions to train on");
  Checkpoint state = StartingPoint(s);
  // A resumed run's order of positions is the one it had: the epochs before
  // shuffled it in turn.
  for (int epoch = 1; epoch <= state.epochs_done; ++epoch) SeededShuffle(&data.train, s.data.seed * 1000003 + epoch);
  Trainer trainer(&state.net, &state.adam, s.threads);
  std::printf("net (768 -> %d) x 2 -> 1, %d threads, batch %zu, lambda %g, epochs %d to %d\n", state.net.hidden,
              s.threads, s.batch, s.data.lambda, state.epochs_done + 1, s.epochs);
  std::fflush(stdout);
  int best_epoch = 0;
  double best_loss = 0;
  for (int epoch = state.epochs_done + 1; epoch <= s.epochs; ++epoch) {
    SeededShuffle(&data.train, s.data.seed * 1000003 + epoch);
    double lr = LearningRate(s, epoch);
    auto start = std::chrono::steady_clock::now();
    double train_loss = trainer.Epoch(data.train, s.batch, lr);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double validation_loss = trainer.MeanLoss(data.validation);
    state.epochs_done = epoch;
    QuantisedNet net = Quantise(state.net);
    Gap gap = QuantisationGap(state.net, net, data.validation, s.threads);
    std::printf("epoch %d: train loss %.6f, validation loss %.6f, lr %g, %.1f s, %.0f positions/s "
                "(gradients %.1f s, sums and Adam %.1f s so far); the quantised net's score differs from the "
                "float net's by at most %.1f points (mean %.2f) over the validation positions\n",
                epoch, train_loss, validation_loss, lr, seconds, data.train.size() / seconds,
                trainer.gradient_seconds(), trainer.update_seconds(), gap.largest, gap.mean);
    SaveEpoch(s, data, state, net);
    if (best_epoch == 0 || validation_loss < best_loss) {
      best_epoch = epoch;
      best_loss = validation_loss;
    }
    std::fflush(stdout);
  }
  if (best_epoch > 0 && !data.validation.empty())
    std::printf("lowest validation loss of this run: %.6f after epoch %d, %s/net-epoch%d.vnn\n", best_loss, best_epoch,
                s.out.c_str(), best_epoch);
  return 0;
}
