// Fits the tapered evaluation's weights to positions with game results (the
// data generator's lines, "FEN | result") and writes them as the C++ source
// of eval/teval_weights.cpp:
//
//   varnholt_tune OUTPUT [--epochs N] [--rate R] [--prior P] [--start-weights REV]
//                 [--only TABLE]... [--validate FILE]... DATA...
//
// It starts from the engine's weights, fits the scale K with them, then
// every weight, or only those of the tables named by --only (a new term
// fitted alone leaves the rest as the games knew them); progress goes to standard error. With --validate,
// the positions of those files are kept out of the fit and the weights that score them best are written
// (the start's among them). REV names the commit of the starting weights (make tune passes it), for the line of the output that
// says what made it. A bad data line stops it before any weights are written.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/keys.h"
#include "eval/teval.h"
#include "search/newgame.h"
#include "search/ttable.h"
#include "tune/tunedata.h"
#include "tune/tuner.h"

static constexpr const char* USAGE =
    "usage: varnholt_tune OUTPUT [--epochs N] [--rate R] [--prior P] [--start-weights REV] [--only TABLE]... [--validate FILE]... DATA...\n";
static constexpr int USAGE_ERROR = 2;
static constexpr double MAX_EPOCHS = 1e8;

struct TuneArguments {
  const char* output = nullptr;
  TuneOptions options;
  std::string start_weights = "unknown";
  std::vector<const char*> data;
  std::vector<std::string> only;  // the tables to fit; empty: all
  std::vector<const char*> validation;  // files kept out of the fit
  std::string command;  // the command as given, but for --start-weights
};

static double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A number that is the whole text.
static bool ReadNumber(const char* text, double* number) {
  char* end = nullptr;
  *number = std::strtod(text, &end);
  return end != text && *end == 0;
}

// Sets the option `word` to `value`; what is wrong, or nullptr.
static const char* ReadOption(const char* word, const char* value, TuneArguments* args) {
  if (std::strcmp(word, "--start-weights") == 0) {
    args->start_weights = value;
    return nullptr;
  }
  if (std::strcmp(word, "--only") == 0) {
    args->only.push_back(value);
    return nullptr;
  }
  if (std::strcmp(word, "--validate") == 0) {
    if (*value == 0) return "a file of positions to keep out of the fit";
    args->validation.push_back(value);
    return nullptr;
  }
  double number = 0.0;
  const bool is_number = ReadNumber(value, &number);
  if (std::strcmp(word, "--epochs") == 0) {
    if (!is_number || number < 0 || number > MAX_EPOCHS || number != std::floor(number))
      return "the epochs are a whole number";
    args->options.epochs = static_cast<int>(number);
  } else if (std::strcmp(word, "--rate") == 0) {
    if (!is_number || !(number > 0)) return "the rate is a number above 0";
    args->options.rate = number;
  } else if (std::strcmp(word, "--prior") == 0) {
    if (!is_number || !(number >= 0)) return "the prior is a number of at least 0";
    args->options.prior = number;
  } else {
    return "no such option";
  }
  return nullptr;
}

// Reads the command line; false, after saying why, when it is broken.
static bool ReadArguments(int argc, char** argv, TuneArguments* args) {
  if (argc < 2 || argv[1][0] == '-') {
    std::fputs(USAGE, stderr);
    return false;
  }
  args->output = argv[1];
  args->command = std::string("varnholt_tune ") + argv[1];
  for (int i = 2; i < argc; ++i) {
    const char* word = argv[i];
    if (std::strncmp(word, "--", 2) != 0) {
      args->data.push_back(word);
      args->command += std::string(" ") + word;
      continue;
    }
    const char* value = i + 1 < argc ? argv[++i] : "";
    const char* problem = ReadOption(word, value, args);
    if (problem != nullptr) {
      std::fprintf(stderr, "%s %s: %s\n%s", word, value, problem, USAGE);
      return false;
    }
    if (std::strcmp(word, "--start-weights") != 0) args->command += std::string(" ") + word + " " + value;
  }
  return true;
}

// Reads every data file into the set; false, after saying why, when a file
// is bad or there is nothing to tune on.
static bool ReadAllData(const std::vector<const char*>& files, TuneSet* set) {
  auto started = std::chrono::steady_clock::now();
  TuneDataCount count = {0, 0};
  for (const char* name : files) {
    const std::string problem = ReadTuneData(name, set, &count);
    if (!problem.empty()) {
      std::fprintf(stderr, "%s\nno weights written\n", problem.c_str());
      return false;
    }
  }
  std::fprintf(stderr, "%ld positions (%ld scored by a rule, left out) read in %.1f s\n", count.added,
               count.ruled, Seconds(started));
  if (set->entries.empty()) {
    std::fprintf(stderr, "%s: run `make tune-data` first\n",
                 files.empty() ? "no data files" : "no positions to tune on in the data files");
    return false;
  }
  return true;
}

int main(int argc, char** argv) {
  TuneArguments args;
  if (!ReadArguments(argc, argv, &args)) return USAGE_ERROR;

  tt_size_mb = 1;
  AllocateTable();
  InitMoveTables();
  InitZobrist();
  NewGame(1);

  TuneSet set;
  ClearTuneSet(&set, TAPERED_WEIGHT_COUNT);
  if (!ReadAllData(args.data, &set)) return 1;
  TuneSet validation;
  ClearTuneSet(&validation, TAPERED_WEIGHT_COUNT);
  if (!args.validation.empty()) {
    if (!ReadAllData(args.validation, &validation)) return 1;
    args.options.validation = &validation;
  }

  if (!args.only.empty() && !FitOnly(args.only, &args.options)) {
    std::fprintf(stderr, "--only: no such table of weights\n%s", USAGE);
    return USAGE_ERROR;
  }
  TuneWeights weights = EngineWeights();
  auto phase = std::chrono::steady_clock::now();
  double k = FitScale(set, weights);
  std::fprintf(stderr, "K = %.6f, error %.7f", k, TuneError(set, weights, k));
  if (!args.validation.empty()) std::fprintf(stderr, ", kept out %.7f", TuneError(validation, weights, k));
  std::fprintf(stderr, " (%.1f s)\n", Seconds(phase));
  phase = std::chrono::steady_clock::now();
  FitWeights(set, &weights, k, args.options);
  std::fprintf(stderr, "%d epochs in %.1f s, error %.7f\n", args.options.epochs, Seconds(phase),
               TuneError(set, weights, k));

  char summary[128];
  std::snprintf(summary, sizeof summary, " (%zu positions, K = %.6f, starting weights of commit ",
                set.entries.size(), k);
  std::ofstream out(args.output);
  out << WeightsSource(weights, args.command + summary + args.start_weights + ")");
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", args.output);
    return 1;
  }
  std::fprintf(stderr, "weights written to %s\n", args.output);
  return 0;
}
