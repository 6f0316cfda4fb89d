// Fits the tapered evaluation's weights to positions with game results (the
// data generator's lines, "FEN | result") and writes them as the C++ source
// of eval/teval_weights.cpp:
//
//   varnholt_tune OUTPUT [--epochs N] [--rate R] [--prior P] DATA...
//
// It starts from the engine's weights, fits the scale K with them, then
// every weight; progress goes to standard error.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/keys.h"
#include "board/notation.h"
#include "eval/teval.h"
#include "search/ttable.h"
#include "tune/tuner.h"

static constexpr int FEN_LIMIT = 255;

static double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Reads one data file into the set; returns the positions read.
static long ReadData(const char* name, TuneSet* set, long* skipped) {
  std::ifstream in(name);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", name);
    return -1;
  }
  static TaperedTrace trace;
  long read = 0;
  std::string line;
  while (std::getline(in, line)) {
    size_t bar = line.find('|');
    if (bar == std::string::npos || bar > FEN_LIMIT) {
      ++*skipped;
      continue;
    }
    double result = std::atof(line.c_str() + bar + 1);
    std::string fen = line.substr(0, bar);
    SetUpFEN(fen.c_str(), 0);
    TraceTapered(&trace);
    if (AddTracedPosition(set, trace, result))
      ++read;
    else
      ++*skipped;
  }
  return read;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: varnholt_tune OUTPUT [--epochs N] [--rate R] [--prior P] DATA...\n");
    return 2;
  }
  TuneOptions options;
  std::vector<const char*> data;
  std::string command = "varnholt_tune";
  for (int i = 1; i < argc; ++i) command += std::string(" ") + argv[i];
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--epochs") == 0 && i + 1 < argc)
      options.epochs = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--rate") == 0 && i + 1 < argc)
      options.rate = std::atof(argv[++i]);
    else if (std::strcmp(argv[i], "--prior") == 0 && i + 1 < argc)
      options.prior = std::atof(argv[++i]);
    else
      data.push_back(argv[i]);
  }
  const char* output = argv[1];

  tt_size_mb = 1;
  AllocateTable();
  InitMoveTables();
  InitZobrist();
  NewGame(1);

  auto started = std::chrono::steady_clock::now();
  TuneSet set;
  ClearTuneSet(&set, TAPERED_WEIGHT_COUNT);
  long skipped = 0;
  for (const char* name : data)
    if (ReadData(name, &set, &skipped) < 0) return 1;
  std::fprintf(stderr, "%zu positions (%ld skipped) read in %.1f s\n", set.entries.size(), skipped,
               Seconds(started));
  if (set.entries.empty()) return 1;

  TuneWeights weights = EngineWeights();
  auto phase = std::chrono::steady_clock::now();
  double k = FitScale(set, weights);
  std::fprintf(stderr, "K = %.6f, error %.7f (%.1f s)\n", k, TuneError(set, weights, k), Seconds(phase));
  phase = std::chrono::steady_clock::now();
  FitWeights(set, &weights, k, options);
  std::fprintf(stderr, "%d epochs in %.1f s, error %.7f\n", options.epochs, Seconds(phase),
               TuneError(set, weights, k));

  char summary[128];
  std::snprintf(summary, sizeof summary, " (%zu positions, K = %.6f)", set.entries.size(), k);
  std::ofstream out(output);
  out << WeightsSource(weights, command + summary);
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", output);
    return 1;
  }
  std::fprintf(stderr, "weights written to %s\n", output);
  return 0;
}
