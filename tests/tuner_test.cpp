// The tuner of the tapered evaluation: on positions scored by known weights
// it finds the scale and then the weights again; a traced position scores
// what the evaluation scores; its reader takes every position of a data file
// and refuses a bad line; and its writer gives back the weights file the
// engine is built from.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "engine_setup.h"
#include "eval/teval.h"
#include "transcript.h"
#include "search/newgame.h"
#include "tune/tunedata.h"
#include "tune/tuner.h"

namespace fs = std::filesystem;

static constexpr int SYNTHETIC_PAIRS = 24;
static constexpr int SYNTHETIC_POSITIONS = 3000;
static constexpr double KNOWN_SCALE = 0.006;

// Positions with a few random counts each and a random phase; the result of
// each is the win expectancy that the known weights give it, so that those
// weights, and only they, fit it exactly.
// `rare_pair` (if any) shows only in one position of every RARE_EVERY.
static constexpr int RARE_EVERY = 500;

static TuneSet SyntheticSet(const TuneWeights& known, int rare_pair = -1, unsigned seed = 16) {
  std::mt19937 random(seed);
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

// A held weight keeps its start exactly while the others still fit; the
// tables are found by their field names, and a wrong name changes nothing.
TEST(Tuner, HeldWeightsKeepTheirStart) {
  std::mt19937 random(1214);
  TuneWeights known(2 * SYNTHETIC_PAIRS);
  for (double& w : known) w = static_cast<double>(static_cast<int>(random() % 241) - 120);
  TuneSet set = SyntheticSet(known);
  TuneOptions options;
  options.epochs = 2000;
  options.rate = 2.0;
  options.report_every = 0;
  options.held.assign(2 * SYNTHETIC_PAIRS, false);
  options.held[0] = options.held[3] = true;
  TuneWeights fit(2 * SYNTHETIC_PAIRS, 7.0);
  FitWeights(set, &fit, KNOWN_SCALE, options);
  EXPECT_EQ(fit[0], 7.0);
  EXPECT_EQ(fit[3], 7.0);
  EXPECT_GT(std::fabs(fit[1] - 7.0), 5.0);
  EXPECT_GT(std::fabs(fit[2] - 7.0), 5.0);

  TuneOptions only;
  EXPECT_FALSE(FitOnly({"tempo", "no_such_table"}, &only));
  EXPECT_TRUE(only.held.empty());
  ASSERT_TRUE(FitOnly({"tempo", "bishop_pair"}, &only));
  ASSERT_EQ(only.held.size(), 2u * TAPERED_WEIGHT_COUNT);
  const size_t tempo = offsetof(TaperedWeights, tempo) / sizeof(TaperedPair);
  const size_t pair = offsetof(TaperedWeights, bishop_pair) / sizeof(TaperedPair);
  int free_count = 0;
  for (size_t i = 0; i < only.held.size(); ++i) {
    const bool named = i / 2 == tempo || i / 2 == pair;
    EXPECT_EQ(only.held[i], !named) << "weight " << i;
    free_count += !only.held[i];
  }
  EXPECT_EQ(free_count, 4);
}

// Kept-out positions scored by other weights (half the fitted ones): on the
// way from zero to the fitted weights their error falls and then rises
// again, and the fit stops where it was lowest, short of the full fit.
TEST(Tuner, KeptOutPositionsStopTheFitAtTheirBest) {
  std::mt19937 random(1214);
  TuneWeights known(2 * SYNTHETIC_PAIRS);
  for (double& w : known) w = static_cast<double>(static_cast<int>(random() % 241) - 120);
  TuneWeights halfway = known;
  for (double& w : halfway) w /= 2;
  TuneSet set = SyntheticSet(known);
  TuneSet kept_out = SyntheticSet(halfway, -1, 17);
  TuneOptions options;
  options.epochs = 2000;
  options.rate = 2.0;
  options.report_every = 0;
  TuneWeights full(2 * SYNTHETIC_PAIRS, 0.0);
  FitWeights(set, &full, KNOWN_SCALE, options);
  options.validation = &kept_out;
  options.validate_every = 5;
  TuneWeights stopped(2 * SYNTHETIC_PAIRS, 0.0);
  FitWeights(set, &stopped, KNOWN_SCALE, options);

  const double start_error = TuneError(kept_out, TuneWeights(2 * SYNTHETIC_PAIRS, 0.0), KNOWN_SCALE);
  const double stopped_error = TuneError(kept_out, stopped, KNOWN_SCALE);
  EXPECT_LT(stopped_error, start_error / 2);
  EXPECT_LT(stopped_error, TuneError(kept_out, full, KNOWN_SCALE) / 2);
  EXPECT_GT(TuneError(set, stopped, KNOWN_SCALE), TuneError(set, full, KNOWN_SCALE) * 10);

  // Kept-out positions the start already fits best leave it as it was.
  TuneSet at_start = SyntheticSet(TuneWeights(2 * SYNTHETIC_PAIRS, 0.0), -1, 18);
  options.validation = &at_start;
  TuneWeights unmoved(2 * SYNTHETIC_PAIRS, 0.0);
  FitWeights(set, &unmoved, KNOWN_SCALE, options);
  EXPECT_EQ(unmoved, TuneWeights(2 * SYNTHETIC_PAIRS, 0.0));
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

// The linear form the tuner fits must be the evaluation itself: for each
// position its entry, with the engine's weights, scores what EvaluateTapered
// does (from white's side; the evaluation rounds down twice, so within two
// points), the endgames whose endgame half is scaled down included.
TEST(Tuner, TracedEntryScoresWhatTheEvaluationScores) {
  InitEngineForTests();
  struct Case {
    const char* fen;
    int scale;
  };
  const Case cases[] = {
      // Kiwipete, either side to move.
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", SCALE_NORMAL},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1", SCALE_NORMAL},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", SCALE_NORMAL},
      // A rook against a bishop, no pawns: a minor ahead.
      {"8/8/4k3/8/3b4/8/2R5/4K3 w - - 0 1", 8},
      {"8/8/4k3/8/3b4/8/2R5/4K3 b - - 0 1", 8},
      // Bishops on squares of opposite colours, a pawn up.
      {"8/5k2/4p3/2b1P1p1/P5P1/3B1K2/8/8 w - - 0 1", 32},
      {"8/5k2/4p3/2b1P1p1/P5P1/3B1K2/8/8 b - - 0 1", 32},
      // A lone bishop against a pawn cannot win.
      {"8/p7/k7/8/8/8/8/2B1K3 w - - 0 1", 0},
  };
  const TuneWeights weights = EngineWeights();
  static TaperedTrace trace;
  for (const Case& c : cases) {
    SetUpFEN(c.fen, 1);
    TraceTapered(&trace);
    ASSERT_FALSE(trace.fixed) << c.fen;
    EXPECT_EQ(trace.scale, c.scale) << c.fen;
    TuneSet set;
    ClearTuneSet(&set, TAPERED_WEIGHT_COUNT);
    ASSERT_TRUE(AddTracedPosition(&set, trace, 0.5)) << c.fen;
    const int evaluation = EvaluateTapered();
    const int white = side == WHITE ? evaluation : -evaluation;
    EXPECT_NEAR(EntryScore(set, set.entries[0], weights), white, 2.0) << c.fen;
  }
}

namespace {

const char* const START_AFTER_E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
const char* const KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
const char* const ROOK_ENDING = "8/8/4k3/8/3b4/8/2R5/4K3 w - - 0 1";

fs::path ScratchFile(const std::string& name, const std::string& contents) {
  fs::path path = fs::temp_directory_path() / ("varnholt-tune-" + std::to_string(getpid()) + "-" + name);
  std::ofstream out(path, std::ios::binary);
  out << contents;
  return path;
}

struct DataRead {
  std::string problem;
  TuneSet set;
  TuneDataCount count = {0, 0};
};

DataRead ReadText(const std::string& text) {
  DataRead read;
  ClearTuneSet(&read.set, TAPERED_WEIGHT_COUNT);
  fs::path path = ScratchFile("data.txt", text);
  read.problem = ReadTuneData(path.c_str(), &read.set, &read.count);
  fs::remove(path);
  return read;
}

// A path as one word of a shell command.
std::string Quoted(const fs::path& path) {
  std::string word = "'";
  word += path.string();
  word += "'";
  return word;
}

// The tuner program, its standard output and error together, and its exit
// status.
struct TunerRun {
  std::string output;
  int exit_code = -1;
};

TunerRun RunTool(const char* name, const std::string& arguments) {
  const fs::path tuner = fs::path(VARNHOLT_BINARY).parent_path() / "tune" / name;
  TunerRun run;
  if (!fs::exists(tuner)) {
    run.output = tuner.string() + " is not built";
    return run;
  }
  const std::string command = Quoted(tuner) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
  const int status = pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TunerRun RunTuner(const std::string& arguments) { return RunTool("varnholt_tune", arguments); }

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> FileLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::istringstream text(ReadFile(path.string()));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

}  // namespace

// Every line is a position, the last one too, whether or not the file ends
// with a newline (or its lines end as on Windows); each keeps its result.
TEST(Tuner, ReaderTakesEveryPositionTheLastIncluded) {
  InitEngineForTests();
  const std::string lines[] = {std::string(START_AFTER_E4) + " | 1", std::string(KIWIPETE) + " | 0.734",
                               std::string(ROOK_ENDING) + " | 0"};
  const double results[] = {1.0, 0.734, 0.0};
  struct Ends {
    const char* line;
    const char* file;
  };
  for (const Ends& end : {Ends{"\n", "\n"}, Ends{"\n", ""}, Ends{"\r\n", "\r\n"}, Ends{"\r\n", ""}}) {
    const std::string text = lines[0] + end.line + lines[1] + end.line + lines[2] + end.file;
    DataRead read = ReadText(text);
    EXPECT_EQ(read.problem, "") << text;
    ASSERT_EQ(read.count.added, 3) << text;
    EXPECT_EQ(read.count.ruled, 0);
    ASSERT_EQ(read.set.entries.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(read.set.entries[i].result, results[i]) << "line " << i + 1;
  }
  // A position a rule scores is read and left out, counted apart.
  DataRead read = ReadText(std::string(KIWIPETE) + " | 1\n4k3/8/8/8/8/8/8/R3K3 w - - 0 1 | 1");
  EXPECT_EQ(read.problem, "");
  EXPECT_EQ(read.count.added, 1);
  EXPECT_EQ(read.count.ruled, 1);
}

// A line that is not "FEN | result", with one of the results the data
// generator writes and a FEN the engine would take, stops the read with the
// file and the line.
TEST(Tuner, ReaderRefusesABadLineWithItsPlace) {
  InitEngineForTests();
  const std::string fen = KIWIPETE;
  struct Case {
    std::string line;
    const char* problem;
  };
  const Case cases[] = {
      {fen + " | 1/2-1/2", "the result '1/2-1/2' is not 1, 0 or a fraction such as 0.5"},
      {fen + " | draw", "the result 'draw' is not 1, 0 or a fraction such as 0.5"},
      {fen + " | 7", "the result '7' is not 1, 0 or a fraction such as 0.5"},
      {fen + " | 1.0", "the result '1.0' is not 1, 0 or a fraction such as 0.5"},
      {fen + " | 0.5 1", "the result '0.5 1' is not 1, 0 or a fraction such as 0.5"},
      {fen + " |", "the result '' is not 1, 0 or a fraction such as 0.5"},
      {fen + " | 0.1234567", "the result '0.1234567' is not 1, 0 or a fraction such as 0.5"},
      {fen + " | 0.", "the result '0.' is not 1, 0 or a fraction such as 0.5"},
      {fen + " | 0.-5", "the result '0.-5' is not 1, 0 or a fraction such as 0.5"},
      {fen + " | .5", "the result '.5' is not 1, 0 or a fraction such as 0.5"},
      {fen + " 1", "no '|' between the FEN and the result"},
      {"", "no '|' between the FEN and the result"},
      {"8/8/8/8 w - - 0 1 | 1", "bad FEN: "},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R x KQkq - 0 1 | 0", "bad FEN: "},
      {"4k3/8/8/8/8/8/8/4R1K1 w - - 0 1 | 1", "bad FEN: the side not to move is in check"},
  };
  for (const Case& c : cases) {
    DataRead read = ReadText(fen + " | 0.5\n" + c.line + "\n" + fen + " | 0\n");
    const std::string place = ":2: ";
    const size_t at = read.problem.find(place);
    ASSERT_NE(at, std::string::npos) << c.line << " -> " << read.problem;
    EXPECT_EQ(read.problem.substr(0, at), (fs::temp_directory_path() / "varnholt-tune-").string() +
                                              std::to_string(getpid()) + "-data.txt");
    EXPECT_EQ(read.problem.compare(at + place.size(), std::string(c.problem).size(), c.problem), 0)
        << c.line << " -> " << read.problem;
  }
  TuneSet set;
  ClearTuneSet(&set, TAPERED_WEIGHT_COUNT);
  TuneDataCount count = {0, 0};
  EXPECT_EQ(ReadTuneData("/nonexistent/data.txt", &set, &count), "/nonexistent/data.txt: cannot be read");
}

// The program writes no weights from a bad file and, with nothing to tune
// on, says where data comes from; otherwise its weights file names the
// command and the commit of the weights it started from.
TEST(Tuner, ProgramWritesWeightsOnlyFromSoundData) {
  InitEngineForTests();
  const fs::path output = fs::temp_directory_path() / ("varnholt-tune-" + std::to_string(getpid()) + "-out.cpp");
  fs::remove(output);
  const fs::path good = ScratchFile("good.txt", std::string(KIWIPETE) + " | 1\n" + ROOK_ENDING + " | 0.5\n");
  const fs::path bad = ScratchFile("bad.txt", std::string(KIWIPETE) + " | 1\n" + ROOK_ENDING + " | draw\n");
  const fs::path empty = ScratchFile("empty.txt", "");

  TunerRun run = RunTuner(Quoted(output) + " --epochs 1 " + Quoted(good) + " " + Quoted(bad));
  EXPECT_NE(run.exit_code, 0);
  EXPECT_TRUE(Has(run.output, bad.string() + ":2: the result 'draw' is not 1, 0 or a fraction such as 0.5\n")) << run.output;
  EXPECT_FALSE(fs::exists(output));

  for (const std::string& data : {std::string(), Quoted(empty)}) {
    run = RunTuner(Quoted(output) + " --epochs 1 " + data);
    EXPECT_NE(run.exit_code, 0) << data;
    EXPECT_TRUE(Has(run.output, "run `make tune-data` first\n")) << run.output;
    EXPECT_FALSE(fs::exists(output));
  }

  run = RunTuner(Quoted(output) + " --epochs 2 --start-weights 1a2b3c4 " + Quoted(good));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  std::istringstream lines(ReadFile(output.string()));
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  const std::string made_by =
      "// Made by: varnholt_tune " + output.string() + " --epochs 2 " + good.string() + " (2 positions, K = ";
  EXPECT_EQ(second.rfind(made_by, 0), 0u) << second;
  EXPECT_TRUE(Has(second, ", starting weights of commit 1a2b3c4)")) << second;
  for (const fs::path& path : {output, good, bad, empty}) fs::remove(path);
}

// The runner's games become positions with their results: each position
// before a move, the quiet ones only, until a move that does not replay;
// an unfinished game gives none. The tuner reads what comes out.
TEST(Tuner, GamesBecomePositionsWithTheirResults) {
  InitEngineForTests();
  const std::string pgn =
      "[Event \"Varnholt self-play\"]\n[White \"a\"]\n[Black \"b\"]\n[Result \"1-0\"]\n\n"
      "1. e4 {+0.30/10 0.100s} 1... e5 {-0.20/9 0.090s} 2. Nf3 Nc6 3.\nBb5 {+0.40/11\n0.120s} 3... a6 1-0\n\n"
      "[Event \"Varnholt self-play\"]\n[Result \"1/2-1/2\"]\n[SetUp \"1\"]\n"
      "[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\n\n1. e4 Kd7 2. Qh5 Kc7 1/2-1/2\n\n"
      "[Event \"Varnholt self-play\"]\n[Result \"*\"]\n\n1. d4 d5 *\n";
  const fs::path games = ScratchFile("games.pgn", pgn);
  const fs::path output = fs::temp_directory_path() / ("varnholt-pgndata-" + std::to_string(getpid()) + ".txt");
  TunerRun run = RunTool("varnholt_pgndata", Quoted(output) + " " + Quoted(games));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(Has(run.output, "2 games, 9 positions, 1 games cut short by a move that does not replay")) << run.output;
  const std::vector<std::string> lines = FileLines(output);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 | 1");
  EXPECT_EQ(lines[5].rfind("r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 ", 0), 0u) << lines[5];
  EXPECT_EQ(lines[6], "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1 | 0.5");
  EXPECT_EQ(lines[8].rfind("8/3k4/8/8/4P3/8/8/4K3 w - - 1 ", 0), 0u) << lines[8];
  TuneSet set;
  ClearTuneSet(&set, TAPERED_WEIGHT_COUNT);
  TuneDataCount count = {0, 0};
  EXPECT_EQ(ReadTuneData(output.string().c_str(), &set, &count), "");
  EXPECT_EQ(count.added + count.ruled, 9);
  for (const fs::path& path : {games, output}) fs::remove(path);
}

// With a share of the scores, a position is labelled by its game's result
// and the mover's score in the move's comment, turned to white's side; a
// move without a score keeps the result, and --scores-of takes one player's
// scores only. The tuner reads the labels back as they were written.
TEST(Tuner, GamesLabelledByTheMoversScores) {
  InitEngineForTests();
  const std::string pgn =
      "[White \"w\"]\n[Black \"b\"]\n[Result \"1/2-1/2\"]\n\n"
      "1. e4 {+0.30/10 0.100s} 1... e5 {-0.20/9\n0.090s} 2. Nf3 Nc6 {+M2/8 0.010s} 3. Bb5 1/2-1/2\n";
  const fs::path games = ScratchFile("scored.pgn", pgn);
  const fs::path output = fs::temp_directory_path() / ("varnholt-pgndata-" + std::to_string(getpid()) + "-s.txt");
  auto labels = [&](const std::string& options) {
    TunerRun run = RunTool("varnholt_pgndata", options + " " + Quoted(output) + " " + Quoted(games));
    EXPECT_EQ(run.exit_code, 0) << run.output;
    std::vector<std::string> found = FileLines(output);
    for (std::string& line : found) line = line.substr(line.find('|') + 2);
    return found;
  };
  const std::vector<std::string> all = labels("--score-share 0.5");
  ASSERT_EQ(all.size(), 5u);
  EXPECT_GT(std::stod(all[0]), 0.5);  // white's +0.30
  EXPECT_LT(std::stod(all[0]), 0.55);
  EXPECT_GT(std::stod(all[1]), 0.5);  // black's -0.20: white is better
  EXPECT_LT(std::stod(all[1]), std::stod(all[0]));
  EXPECT_EQ(all[2], "0.5");   // no score
  EXPECT_DOUBLE_EQ(std::stod(all[3]), 0.25);  // black mates: half the draw, half a loss
  EXPECT_EQ(all[4], "0.5");
  const std::vector<std::string> black_only = labels("--score-share 0.5 --scores-of b");
  ASSERT_EQ(black_only.size(), 5u);
  EXPECT_EQ(black_only[0], "0.5");
  EXPECT_EQ(black_only[1], all[1]);
  EXPECT_EQ(black_only[3], all[3]);
  TuneSet set;
  ClearTuneSet(&set, TAPERED_WEIGHT_COUNT);
  TuneDataCount count = {0, 0};
  labels("--score-share 0.5");
  EXPECT_EQ(ReadTuneData(output.string().c_str(), &set, &count), "");
  ASSERT_EQ(set.entries.size(), 5u);
  EXPECT_NEAR(set.entries[0].result, std::stod(all[0]), 1e-6);

  for (const char* wrong : {"--score-share 0", "--score-share 1.5", "--score-share x", "--scores-of b"}) {
    TunerRun run = RunTool("varnholt_pgndata", std::string(wrong) + " " + Quoted(output) + " " + Quoted(games));
    EXPECT_EQ(run.exit_code, 2) << wrong;
    EXPECT_TRUE(Has(run.output, "usage: varnholt_pgndata")) << wrong;
  }
  for (const fs::path& path : {games, output}) fs::remove(path);
}

// Games written without a blank line between them keep every tag: the
// second game's set-up is read, not lost to the first game's moves.
TEST(Tuner, GamesWithoutBlankLinesBetweenThemKeepTheirTags) {
  InitEngineForTests();
  const std::string pgn =
      "[Result \"1-0\"]\n1. e4 e5 1-0\n"
      "[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\n[Result \"0-1\"]\n1. e4 Kd7 0-1\n";
  const fs::path games = ScratchFile("joined.pgn", pgn);
  const fs::path output = fs::temp_directory_path() / ("varnholt-pgndata-" + std::to_string(getpid()) + "-j.txt");
  TunerRun run = RunTool("varnholt_pgndata", Quoted(output) + " " + Quoted(games));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(Has(run.output, "2 games, 4 positions, 0 games cut short")) << run.output;
  const std::vector<std::string> lines = FileLines(output);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1 | 0");
  for (const fs::path& path : {games, output}) fs::remove(path);
}
