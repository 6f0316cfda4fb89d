// The self-play runner end to end: real games between two copies of the
// program whose records are replayed on the board and whose report adds up,
// a run resumed from its results file, and stand-in engines that break the
// rules, crash, hang or run out of time, each named in the report and none
// able to stall the run.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/board.h"
#include "board/chess960.h"
#include "board/makemove.h"
#include "board/notation.h"
#include "board/pieceset.h"
#include "board/san.h"
#include "engine_setup.h"
#include "search/newgame.h"
#include "selfplay/openings.h"
#include "selfplay/referee.h"
#include "selfplay/results.h"
#include "selfplay/stats.h"

namespace fs = std::filesystem;

namespace {

const std::string FAKE = SELFPLAY_FAKE_ENGINE;
const std::string VARNHOLT = VARNHOLT_BINARY;
const char START[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const std::string TWO_OPENINGS =
    "# two openings\n"
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3\n"
    "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6 0 2\n";

struct RunResult {
  int status;
  std::string output;
  double seconds;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The number after `key` in `text` (the first occurrence), or -1.
long NumberAfter(const std::string& text, const std::string& key) {
  size_t at = text.find(key);
  if (at == std::string::npos) return -1;
  return std::strtol(text.c_str() + at + key.size(), nullptr, 10);
}

// A line of the report that starts with `prefix`.
std::string ReportLine(const std::string& output, const std::string& prefix) {
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) return line;
  return "";
}

struct Pgn {
  std::map<std::string, std::string> tags;
  std::vector<std::string> moves;  // SAN
};

std::vector<Pgn> ReadPgn(const std::string& text) {
  std::vector<Pgn> games;
  std::istringstream in(text);
  std::string movetext;
  auto flush = [&]() {
    if (games.empty()) return;
    std::string plain;
    int depth = 0;
    for (char c : movetext) {
      if (c == '{') ++depth;
      if (depth == 0) plain.push_back(c);
      if (c == '}') --depth;
    }
    std::istringstream words(plain);
    for (std::string w; words >> w;)
      if (w.back() != '.' && w != "1-0" && w != "0-1" && w != "1/2-1/2" && w != "*") games.back().moves.push_back(w);
    movetext.clear();
  };
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("[Event ", 0) == 0) {
      flush();
      games.emplace_back();
    }
    if (!line.empty() && line[0] == '[') {
      size_t quote = line.find('"');
      games.back().tags[line.substr(1, quote - 2)] = line.substr(quote + 1, line.rfind('"') - quote - 1);
    } else {
      movetext += line + " ";
    }
  }
  flush();
  return games;
}

// Placement, side and castling rights after each ply: positions that come
// three times must show here three times too.
std::string PositionShape() {
  char fen[FEN_TEXT_SIZE];
  PositionToFen(fen);
  std::istringstream in(fen);
  std::string placement, mover, rights;
  in >> placement >> mover >> rights;
  return placement + " " + mover + " " + rights;
}

std::string TagOf(const Pgn& game, const std::string& name) {
  auto it = game.tags.find(name);
  return it == game.tags.end() ? "" : it->second;
}

// A Chess960 game is replayed with the board in Chess960, and the board is
// left in standard chess for whatever comes next.
struct VariantForReplay {
  explicit VariantForReplay(const Pgn& game) { chess960 = TagOf(game, "Variant") == "Chess960"; }
  ~VariantForReplay() { chess960 = 0; }
};

// Replays a game on the board library alone (its SAN reader): what is wrong
// with its record, or an empty text when every move is legal and what its
// Termination says holds on the final position.
std::string ReplayFault(const Pgn& game) {
  VariantForReplay variant(game);
  std::string fen = game.tags.count("FEN") ? game.tags.at("FEN") : START;
  SetUpFEN(fen.c_str(), 0);
  ply = 0;
  std::map<std::string, int> shapes;
  ++shapes[PositionShape()];
  for (const std::string& san : game.moves) {
    char token[32];
    std::snprintf(token, sizeof token, "%s", san.c_str());
    char coordinate[COORDINATE_TEXT_SIZE];
    SanToCoordinate(token, coordinate);
    Move m = MatchMoveText(coordinate);
    ply = 0;
    if (!IsGeneratedLegalMove(m) || !MakeMove(m)) return san + " is not a legal move";
    ply = 0;
    ++shapes[PositionShape()];
  }
  if (std::to_string(game.moves.size()) != TagOf(game, "PlyCount")) return "PlyCount " + TagOf(game, "PlyCount");
  const std::string end = TagOf(game, "Termination");
  const std::string result = TagOf(game, "Result");
  // Mate and stalemate are the endings without a legal move; every other
  // ending leaves one.
  bool no_move = FirstLegalMove().id == 0;
  ply = 0;
  bool in_check = InCheck(side);
  if (end == "White mates" || end == "Black mates") {
    if (!no_move || !in_check) return "not mate: " + end;
    if (end != (side == BLACK ? "White mates" : "Black mates")) return "the wrong side mates: " + end;
    if (result != (side == BLACK ? "1-0" : "0-1")) return "a mate scored " + result;
    return "";
  }
  if (end == "stalemate") {
    if (!no_move || in_check) return "not stalemate";
  } else if (no_move) {
    return "a finished game that claims " + end;
  } else if (end == "threefold repetition") {
    if (shapes[PositionShape()] < 3) return "no position came three times";
  } else if (end == "fifty-move rule") {
    if (fifty < 100) return "the half-move clock is at " + std::to_string(fifty);
  } else if (end == "dead material") {
    for (int c = WHITE; c <= BLACK; ++c)
      if (piece_set[c][PAWN] | piece_set[c][ROOK] | piece_set[c][QUEEN]) return "mating material is left";
  }
  bool drawn =
      end == "stalemate" || end == "threefold repetition" || end == "fifty-move rule" || end == "dead material";
  if (drawn && result != "1/2-1/2") return end + " scored " + result;
  return "";
}

void CheckGame(const Pgn& game) { EXPECT_EQ(ReplayFault(game), "") << "round " << TagOf(game, "Round"); }

// Sam Loyd's ten-move stalemate: black, not in check, has no move.
const std::vector<std::string> LOYD_STALEMATE = {"e3", "a5",  "Qh5",   "Ra6", "Qxa5", "h5",  "h4",
                                                 "Rah6", "Qxc7", "f6", "Qxd7+", "Kf7", "Qxb7", "Qd3",
                                                 "Qxb8", "Qh7", "Qxc8", "Kg6", "Qe6"};

Pgn RecordOf(std::vector<std::string> moves, const std::string& end, const std::string& result) {
  Pgn game;
  game.tags = {{"Round", "1"}, {"Termination", end}, {"Result", result}, {"PlyCount", std::to_string(moves.size())}};
  game.moves = std::move(moves);
  return game;
}

TEST(SelfplayReplayCheck, AcceptsStalemateAndStillRejectsFalseRecords) {
  InitEngineForTests();
  std::vector<std::string> one_short(LOYD_STALEMATE.begin(), LOYD_STALEMATE.end() - 1);
  std::vector<std::string> wrong_move = LOYD_STALEMATE;
  wrong_move.back() = "Qc7";
  struct Case {
    Pgn game;
    const char* fault;  // the start of the fault found; empty for a sound record
  };
  const Case cases[] = {
      {RecordOf(LOYD_STALEMATE, "stalemate", "1/2-1/2"), ""},
      {RecordOf({"f3", "e5", "g4", "Qh4#"}, "Black mates", "0-1"), ""},
      {RecordOf(one_short, "stalemate", "1/2-1/2"), "not stalemate"},
      {RecordOf(wrong_move, "stalemate", "1/2-1/2"), "not stalemate"},
      {RecordOf(LOYD_STALEMATE, "stalemate", "1-0"), "stalemate scored 1-0"},
      {RecordOf(LOYD_STALEMATE, "White mates", "1-0"), "not mate"},
      {RecordOf(LOYD_STALEMATE, "threefold repetition", "1/2-1/2"), "a finished game that claims"},
      {RecordOf({"f3", "e5", "g4", "Qh4#"}, "stalemate", "1/2-1/2"), "not stalemate"},
      {RecordOf({"e4", "e5", "Ke3"}, "ply limit 3", "1/2-1/2"), "Ke3 is not a legal move"},
  };
  for (const Case& c : cases) {
    std::string fault = ReplayFault(c.game);
    if (*c.fault == 0) {
      EXPECT_EQ(fault, "") << c.game.moves.size() << " plies, " << c.game.tags.at("Termination");
    } else {
      EXPECT_EQ(fault.rfind(c.fault, 0), 0u) << fault << " (expected " << c.fault << ")";
    }
  }
}

class SelfplayMatch : public ::testing::Test {
 protected:
  void SetUp() override {
    InitEngineForTests();
    dir_ = fs::temp_directory_path() /
           ("selfplay-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  RunResult Selfplay(const std::string& command, const std::string& args) {
    std::string line = "timeout 120 " + std::string(VARNHOLT_SELFPLAY_BINARY) + " " + command + " " + args + " 2>&1";
    auto start = std::chrono::steady_clock::now();
    std::FILE* pipe = popen(line.c_str(), "r");
    std::string output;
    char chunk[4096];
    for (size_t n; pipe != nullptr && (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
    int status = pipe != nullptr ? pclose(pipe) : -1;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return RunResult{WIFEXITED(status) ? WEXITSTATUS(status) : -1, output, seconds};
  }

  RunResult Match(const std::string& args) {
    return Selfplay("match", "--out " + dir_.string() + " " + args);
  }

  std::string Quoted(const std::string& command) { return "'" + command + "'"; }

  std::vector<Pgn> Games(const std::string& run = "match") { return ReadPgn(ReadFile(dir_ / (run + ".pgn"))); }

  fs::path dir_;
};

TEST_F(SelfplayMatch, RealGamesAddUp) {
  std::ofstream(dir_ / "two.epd") << TWO_OPENINGS;
  RunResult r = Match("--engine1 " + VARNHOLT + " --engine2 " + VARNHOLT + " --name1 One --name2 Two" +
                      " --nodes 2000 --games 4 --concurrency 2 --openings " + (dir_ / "two.epd").string());
  ASSERT_EQ(r.status, 0) << r.output;

  // The report: four games, two pairs, no faults.
  EXPECT_EQ(NumberAfter(r.output, "\nGames "), 4) << r.output;
  long wins = NumberAfter(r.output, "W-D-L ");
  std::string wdl = ReportLine(r.output, "W-D-L ");
  long draws = -1, losses = -1;
  ASSERT_EQ(std::sscanf(wdl.c_str(), "W-D-L %ld-%ld-%ld", &wins, &draws, &losses), 3) << wdl;
  EXPECT_EQ(wins + draws + losses, 4);
  long pairs[5];
  std::string penta = ReportLine(r.output, "Pentanomial");
  ASSERT_EQ(std::sscanf(penta.c_str(), "Pentanomial [LL, LD, DD/WL, WD, WW]: [%ld, %ld, %ld, %ld, %ld]", &pairs[0],
                        &pairs[1], &pairs[2], &pairs[3], &pairs[4]),
            5)
      << penta;
  EXPECT_EQ(ReportLine(r.output, "Losses by fault, One:"), "Losses by fault, One: time 0, illegal 0, crash 0, hung 0");
  EXPECT_EQ(ReportLine(r.output, "Losses by fault, Two:"), "Losses by fault, Two: time 0, illegal 0, crash 0, hung 0");

  // The results file: one line per pair, each opening once.
  std::istringstream results(ReadFile(dir_ / "match.results"));
  std::set<std::pair<int, int>> recorded;
  for (std::string line; std::getline(results, line);) {
    PairRecord record;
    if (line.rfind("# config ", 0) == 0) continue;
    ASSERT_TRUE(ParsePairLine(line, &record)) << line;
    recorded.insert({record.pair, record.opening});
  }
  EXPECT_EQ(recorded, (std::set<std::pair<int, int>>{{0, 0}, {1, 1}}));

  // The games: each replays, ends as it says, and they sum to the report.
  std::vector<Pgn> games = Games();
  ASSERT_EQ(games.size(), 4u);
  std::vector<std::string> openings;
  std::string error;
  RefereeInit();
  ASSERT_TRUE(ReadOpenings((dir_ / "two.epd").string(), &openings, &error));
  double one_points = 0;
  double pair_points[2] = {0, 0};
  std::set<int> rounds;
  for (const Pgn& g : games) {
    int round = std::stoi(g.tags.at("Round"));
    rounds.insert(round);
    bool one_white = round % 2 == 1;
    EXPECT_EQ(g.tags.at("White"), one_white ? "One" : "Two");
    EXPECT_EQ(g.tags.at("Black"), one_white ? "Two" : "One");
    EXPECT_EQ(g.tags.at("FEN"), openings[(round - 1) / 2]);
    EXPECT_EQ(g.tags.at("TimeControl"), "-");
    const std::string& result = g.tags.at("Result");
    double white_points = result == "1-0" ? 1.0 : result == "0-1" ? 0.0 : 0.5;
    double points = one_white ? white_points : 1.0 - white_points;
    one_points += points;
    pair_points[(round - 1) / 2] += points;
    CheckGame(g);
  }
  EXPECT_EQ(rounds, (std::set<int>{1, 2, 3, 4}));
  EXPECT_DOUBLE_EQ(one_points, wins + 0.5 * draws);
  long expected_pairs[5] = {0, 0, 0, 0, 0};
  for (double p : pair_points) ++expected_pairs[static_cast<int>(2 * p)];
  for (int i = 0; i < 5; ++i) EXPECT_EQ(pairs[i], expected_pairs[i]) << i;
  // Two copies of one program at fixed nodes, each told of a new game,
  // play the second game of a pair as the first with colours swapped.
  EXPECT_EQ(pairs[2], 2) << "pairs that did not split evenly";
}

TEST_F(SelfplayMatch, ResumesFromItsResultsFile) {
  std::string engines =
      "--engine1 " + Quoted(FAKE + " legal") + " --engine2 " + Quoted(FAKE + " legal") + " --nodes 1000 --concurrency 1";
  RunResult first = Match(engines + " --games 2");
  ASSERT_EQ(first.status, 0) << first.output;
  EXPECT_EQ(NumberAfter(first.output, "\nGames "), 2);

  RunResult refused = Match(engines + " --games 4");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.output.find("--resume"), std::string::npos) << refused.output;
  RunResult other = Match("--engine1 " + Quoted(FAKE + " legal") + " --engine2 " + Quoted(FAKE + " legal") +
                          " --nodes 1500 --games 4 --resume");
  EXPECT_EQ(other.status, 2);
  EXPECT_NE(other.output.find("other settings"), std::string::npos) << other.output;

  RunResult resumed = Match(engines + " --games 4 --resume");
  ASSERT_EQ(resumed.status, 0) << resumed.output;
  EXPECT_NE(resumed.output.find("2 pairs, 1 recorded, 1 to play"), std::string::npos) << resumed.output;
  EXPECT_EQ(resumed.output.find("pair 1 ("), std::string::npos) << "pair 1 was played again";
  EXPECT_NE(resumed.output.find("pair 2 ("), std::string::npos);
  EXPECT_EQ(NumberAfter(resumed.output, "\nGames "), 4);
  EXPECT_EQ(Games().size(), 4u);

  RunResult afresh = Match(engines + " --games 2 --fresh");
  ASSERT_EQ(afresh.status, 0) << afresh.output;
  EXPECT_EQ(NumberAfter(afresh.output, "\nGames "), 2);
  EXPECT_EQ(Games().size(), 2u);
}

TEST_F(SelfplayMatch, FaultsLoseTheGameByNameAndNeverStall) {
  struct Case {
    const char* mode;
    const char* fault;       // the report's word
    const char* termination;  // part of the PGN's Termination
    double max_seconds;
  };
  const Case cases[] = {
      {"illegal", "illegal", "Faulty played an illegal move: a1a1", 20},
      {"none", "illegal", "Faulty answered bestmove (none) with legal moves on the board", 20},
      {"crash", "crash", "Faulty crashed (signal 6)", 20},
      // 1 s on the clock, then 1 s to answer stop, then killed, twice.
      {"hang", "hung", "Faulty did not answer and was killed", 20},
      {"slow", "time", "Faulty loses on time", 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    RunResult r = Match("--engine1 " + Quoted(FAKE + " legal") + " --engine2 " + Quoted(FAKE + " " + c.mode) +
                        " --name1 Sound --name2 Faulty --tc 1+0 --games 2 --concurrency 1 --run " + c.mode);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_LT(r.seconds, c.max_seconds);
    EXPECT_NE(r.output.find("W-D-L 2-0-0 for Sound"), std::string::npos) << r.output;
    std::string faulty = ReportLine(r.output, "Losses by fault, Faulty:");
    EXPECT_NE(faulty.find(std::string(c.fault) + " 2"), std::string::npos) << faulty;
    EXPECT_EQ(ReportLine(r.output, "Losses by fault, Sound:"),
              "Losses by fault, Sound: time 0, illegal 0, crash 0, hung 0");
    std::vector<Pgn> games = Games(c.mode);
    ASSERT_EQ(games.size(), 2u);
    for (const Pgn& g : games) {
      EXPECT_EQ(g.tags.at("Termination").rfind(c.termination, 0), 0u) << g.tags.at("Termination");
      EXPECT_EQ(g.tags.at("Result"), g.tags.at("White") == "Sound" ? "1-0" : "0-1");
      // The fault comes at the stand-in's second move: the game had moves.
      EXPECT_GE(g.moves.size(), 2u);
      CheckGame(g);
    }
  }
}

TEST_F(SelfplayMatch, LongLinesAndBadNumbersAreReadPast) {
  RunResult r = Match("--engine1 " + Quoted(FAKE + " legal") + " --engine2 " + Quoted(FAKE + " flood") +
                      " --name1 Sound --name2 Flood --tc 10+0 --games 2 --concurrency 1");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ReportLine(r.output, "Losses by fault, Flood:"), "Losses by fault, Flood: time 0, illegal 0, crash 0, hung 0");
  std::string pgn = ReadFile(dir_ / "match.pgn");
  // The last sound score of each search is the one recorded.
  EXPECT_NE(pgn.find("{+0.17/3 "), std::string::npos);
  for (const Pgn& g : Games()) CheckGame(g);
}

TEST_F(SelfplayMatch, LatencyCostsClockTimeAndTheMarginForgivesIt) {
  // The stand-in keeps 300 ms of its clock: its first move takes 200 of its
  // 500 ms, enough on a fast link, not with 400 ms of latency on every
  // line, unless a move may overrun by 300 ms. The increment then covers
  // the latency of its next move; four plies make the game.
  std::string engines = "--engine1 " + Quoted(FAKE + " legal") + " --engine2 " + Quoted(FAKE + " spend") +
                        " --name1 Sound --name2 Spender --tc 0.5+0.3 --max-plies 4 --games 2 --concurrency 1 --fresh";
  RunResult fast = Match(engines);
  ASSERT_EQ(fast.status, 0) << fast.output;
  EXPECT_NE(fast.output.find("ply-limit 2"), std::string::npos) << fast.output;
  for (const Pgn& g : Games()) EXPECT_EQ(g.tags.at("Termination"), "ply limit 4");
  RunResult slow = Match(engines + " --latency 400");
  ASSERT_EQ(slow.status, 0) << slow.output;
  EXPECT_NE(ReportLine(slow.output, "Losses by fault, Spender:").find("time 2"), std::string::npos) << slow.output;
  for (const Pgn& g : Games()) EXPECT_EQ(g.tags.at("Termination").rfind("Spender loses on time (took 6", 0), 0u);
  RunResult forgiven = Match(engines + " --latency 400 --margin 300");
  ASSERT_EQ(forgiven.status, 0) << forgiven.output;
  EXPECT_NE(forgiven.output.find("ply-limit 2"), std::string::npos) << forgiven.output;
}

TEST_F(SelfplayMatch, ClocksChargeEachMoveAndAddTheIncrement) {
  // The stand-in gives the time it was told it has as its score; the PGN
  // gives each move's time. Each engine's next clock must be this one, less
  // the move's time, plus the increment, to the millisecond.
  RunResult r = Match("--engine1 " + Quoted(FAKE + " clock") + " --engine2 " + Quoted(FAKE + " clock") +
                      " --tc 5+0.05 --games 2 --concurrency 1");
  ASSERT_EQ(r.status, 0) << r.output;
  std::string pgn = ReadFile(dir_ / "match.pgn");
  std::vector<std::pair<long, long>> moves;  // (clock told, time taken), in ms
  for (size_t at = 0; (at = pgn.find('{', at)) != std::string::npos; ++at) {
    double pawns = 0, seconds = 0;
    int depth = 0;
    if (std::sscanf(pgn.c_str() + at, "{%lf/%d %lfs}", &pawns, &depth, &seconds) == 3)
      moves.push_back({std::lround(pawns * 100), std::lround(seconds * 1000)});
  }
  std::vector<Pgn> games = Games();
  ASSERT_EQ(games.size(), 2u);
  size_t first = 0;
  for (const Pgn& g : games) {
    size_t plies = g.moves.size();
    ASSERT_GE(plies, 10u);
    ASSERT_LE(first + plies, moves.size());
    EXPECT_EQ(moves[first].first, 5000);
    EXPECT_EQ(moves[first + 1].first, 5000);
    for (size_t i = first; i + 2 < first + plies; ++i) {
      EXPECT_GE(moves[i].second, 20);  // the stand-in's thinking is charged
      EXPECT_EQ(moves[i + 2].first, moves[i].first - moves[i].second + 50) << "ply " << i - first + 1;
    }
    first += plies;
  }
}

TEST_F(SelfplayMatch, SprtStopsTheRunOnceItDecides) {
  // Every pair won twice: the LLR for 0 against 5 Elo is past 2.94 after
  // two pairs (see the statistics tests), but no verdict comes before
  // SPRT_MIN_PAIRS pairs: after 20 pairs, in Python as in the statistics
  // tests, it is 762.19.
  RunResult r = Match("--engine1 " + Quoted(FAKE + " legal") + " --engine2 " + Quoted(FAKE + " illegal") +
                      " --tc 10+0 --games 80 --concurrency 1 --sprt 0 5 --sprt-stop");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(NumberAfter(r.output, "\nGames "), 2 * SPRT_MIN_PAIRS) << r.output;
  EXPECT_NE(r.output.find("SPRT decided"), std::string::npos);
  EXPECT_NE(ReportLine(r.output, "SPRT elo0").find("LLR +762.19 [-2.94, +2.94] H1 accepted"), std::string::npos)
      << r.output;
}

TEST_F(SelfplayMatch, ScoreAdjudication) {
  auto engines = [&](const char* score1, const char* score2) {
    return "--engine1 " + Quoted(FAKE + " legal " + score1) + " --engine2 " + Quoted(FAKE + " legal " + score2) +
           " --name1 Ahead --name2 Behind --tc 10+0 --games 2 --concurrency 1 --fresh";
  };
  // Both agree engine 1 is 900 cp ahead: after three moves each it wins,
  // with either colour.
  RunResult resign = Match(engines("900", "-900") + " --resign-score 800 --resign-moves 3");
  ASSERT_EQ(resign.status, 0) << resign.output;
  EXPECT_NE(resign.output.find("W-D-L 2-0-0 for Ahead"), std::string::npos) << resign.output;
  for (const Pgn& g : Games()) {
    EXPECT_EQ(g.tags.at("PlyCount"), "6");
    EXPECT_EQ(g.tags.at("Result"), g.tags.at("White") == "Ahead" ? "1-0" : "0-1");
  }
  // Each thinks it is ahead: no agreement, the game is played out.
  RunResult disagree = Match(engines("900", "900") + " --resign-score 800 --resign-moves 3");
  ASSERT_EQ(disagree.status, 0) << disagree.output;
  EXPECT_NE(disagree.output.find("adjudicated-win 0"), std::string::npos) << disagree.output;
  // Level scores: drawn once both have been level for two moves each after
  // ply 4, that is after ply 8.
  RunResult draw = Match(engines("5", "-5") + " --draw-score 10 --draw-moves 2 --draw-after 4");
  ASSERT_EQ(draw.status, 0) << draw.output;
  EXPECT_NE(draw.output.find("adjudicated-draw 2"), std::string::npos) << draw.output;
  for (const Pgn& g : Games()) {
    EXPECT_EQ(g.tags.at("PlyCount"), "8");
    EXPECT_EQ(g.tags.at("Result"), "1/2-1/2");
  }
}

TEST_F(SelfplayMatch, AnEngineThatCannotStartStopsTheRun) {
  RunResult r = Match("--engine1 " + (dir_ / "no-such-engine").string() + " --engine2 " + VARNHOLT + " --nodes 100");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("engine 1"), std::string::npos) << r.output;
  EXPECT_LT(r.seconds, 10);
}

// Chess960 openings in both castling notations: X-FEN (KQkq for the
// outermost rooks) and Shredder-FEN (the rooks' files). In the first the
// king castles on the king side without moving (g1h1: the rook to f1).
const std::string CHESS960_OPENINGS =
    "1r4kr/pppppppp/8/8/8/8/PPPPPPPP/1R4KR w KQkq - 0 1\n"
    "rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R w HAha - 0 1\n";
const char TOLD_960[] = " --option1 UCI_Chess960=true --option2 uci_chess960=TRUE";

TEST_F(SelfplayMatch, Chess960CastlesAreTheKingTakingItsOwnRook) {
  std::ofstream(dir_ / "960.epd") << CHESS960_OPENINGS;
  RunResult r = Match("--engine1 " + Quoted(FAKE + " castle") + " --engine2 " + Quoted(FAKE + " castle") + TOLD_960 +
                      " --tc 10+0 --max-plies 4 --games 4 --concurrency 1 --openings " + (dir_ / "960.epd").string());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ReportLine(r.output, "Losses by fault, Fake castle (1):"),
            "Losses by fault, Fake castle (1): time 0, illegal 0, crash 0, hung 0")
      << r.output;
  std::vector<Pgn> games = Games();
  ASSERT_EQ(games.size(), 4u);
  const std::string openings[] = {"1r4kr/pppppppp/8/8/8/8/PPPPPPPP/1R4KR w KQkq - 0 1",
                                  "rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R w HAha - 0 1"};
  for (const Pgn& g : games) {
    SCOPED_TRACE(TagOf(g, "Round"));
    EXPECT_EQ(TagOf(g, "Variant"), "Chess960");
    EXPECT_EQ(TagOf(g, "SetUp"), "1");
    EXPECT_EQ(TagOf(g, "FEN"), openings[(std::stoi(TagOf(g, "Round")) - 1) / 2]);
    EXPECT_EQ(TagOf(g, "Termination"), "ply limit 4");
    // Each side castles at its first move: the king side first (the
    // generator's order).
    ASSERT_EQ(g.moves.size(), 4u);
    EXPECT_EQ(g.moves[0], "O-O");
    EXPECT_EQ(g.moves[1], "O-O");
    CheckGame(g);
  }
}

TEST_F(SelfplayMatch, Chess960GamesOfTheRealEngineReplay) {
  std::ofstream(dir_ / "960.epd") << "nrnkrbbq/pppppppp/8/8/8/8/PPPPPPPP/NRNKRBBQ w KQkq - 0 1\n";
  RunResult r = Match("--engine1 " + VARNHOLT + " --engine2 " + VARNHOLT + TOLD_960 +
                      " --name1 One --name2 Two --nodes 2000 --max-plies 80 --games 2 --concurrency 2 --openings " +
                      (dir_ / "960.epd").string());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ReportLine(r.output, "Losses by fault, One:"), "Losses by fault, One: time 0, illegal 0, crash 0, hung 0");
  EXPECT_EQ(ReportLine(r.output, "Losses by fault, Two:"), "Losses by fault, Two: time 0, illegal 0, crash 0, hung 0");
  std::vector<Pgn> games = Games();
  ASSERT_EQ(games.size(), 2u);
  for (const Pgn& g : games) {
    EXPECT_EQ(TagOf(g, "Variant"), "Chess960");
    CheckGame(g);
  }
}

TEST_F(SelfplayMatch, Chess960NeedsBothEnginesTold) {
  std::ofstream(dir_ / "960.epd") << CHESS960_OPENINGS;
  std::string engines = "--engine1 " + Quoted(FAKE + " castle") + " --engine2 " + Quoted(FAKE + " castle") +
                        " --tc 10+0 --games 2 --openings " + (dir_ / "960.epd").string();
  RunResult one = Match(engines + " --option2 UCI_Chess960=true");
  EXPECT_EQ(one.status, 2);
  EXPECT_NE(one.output.find("UCI_Chess960=true for engine 2 only"), std::string::npos) << one.output;
  // Untold, the Shredder-FEN line is no opening of standard chess.
  RunResult none = Match(engines);
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.output.find("960.epd:2: "), std::string::npos) << none.output;
  EXPECT_FALSE(fs::exists(dir_ / "match.pgn"));
}

TEST_F(SelfplayMatch, OptionsTheEngineDoesNotOfferStopTheRun) {
  struct Case {
    std::string options;
    std::vector<std::string> message;  // each part must be in the report; none: the match is played
  };
  const Case cases[] = {
      {"--option1 Thread=4", {"engine 1 (" + VARNHOLT + ") offers no option Thread (its options: Hash, ", "Threads)"}},
      {"--option2 Threads=2 --option2 \"Hash Size=16\"", {"engine 2 (" + VARNHOLT + ") offers no option Hash Size ("}},
      // UCI option names are matched without regard to case.
      {"--option1 threads=1 --option2 \"clear hash\" --option2 ownbook=false", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    RunResult r = Match("--engine1 " + VARNHOLT + " --engine2 " + VARNHOLT + " " + c.options +
                        " --nodes 200 --max-plies 2 --games 2");
    if (c.message.empty()) {
      EXPECT_EQ(r.status, 0) << r.output;
      EXPECT_EQ(NumberAfter(r.output, "\nGames "), 2) << r.output;
      continue;
    }
    EXPECT_EQ(r.status, 2);
    for (const std::string& part : c.message) EXPECT_NE(r.output.find(part), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("\nGames "), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir_ / "match.pgn"));
  }
}

TEST_F(SelfplayMatch, AProgramThatCannotRunIsNamedWithWhereItWasLookedFor) {
  std::ofstream(dir_ / "not-a-program") << "plain text\n";
  fs::permissions(dir_ / "not-a-program", fs::perms::owner_read | fs::perms::owner_write);
  const std::string missing = (dir_ / "no-such-engine").string();
  const std::string text = (dir_ / "not-a-program").string();
  const std::string no_folder = (dir_ / "no-such-folder").string();
  struct Case {
    std::string engine1;
    std::vector<std::string> message;  // each part must be in the report
  };
  const Case cases[] = {
      {missing, {"engine 1 (" + missing + "): ", "no program " + missing}},
      {text, {"engine 1 (" + text + "): ", text + " is not an executable file"}},
      {"no-such-engine-anywhere", {"no program no-such-engine-anywhere on PATH"}},
      {VARNHOLT + " --dir1 " + no_folder, {"engine 1 (", "working folder " + no_folder + " (--dir1) is not a folder"}},
      {missing + " --dir1 " + dir_.string(),
       {"no program " + missing, "working folder " + dir_.string() + " (--dir1)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.engine1);
    RunResult r = Match("--engine1 " + c.engine1 + " --engine2 " + VARNHOLT + " --nodes 100");
    EXPECT_EQ(r.status, 2);
    for (const std::string& part : c.message) EXPECT_NE(r.output.find(part), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("handshake"), std::string::npos) << r.output;
  }
}

TEST_F(SelfplayMatch, BalancedOpeningsAreTheSameForTheSameSeed) {
  auto make = [&](const std::string& name, int seed) {
    RunResult r = Selfplay("openings", "--engine " + VARNHOLT + " --out " + (dir_ / name).string() +
                                           " --count 4 --depth 3 --bound 60 --seed " + std::to_string(seed));
    EXPECT_EQ(r.status, 0) << r.output;
    return ReadFile(dir_ / name);
  };
  std::string first = make("a.epd", 3);
  EXPECT_EQ(make("b.epd", 3), first);
  EXPECT_NE(make("c.epd", 4), first);
  std::vector<std::string> openings;
  std::string error;
  RefereeInit();
  ASSERT_TRUE(ReadOpenings((dir_ / "a.epd").string(), &openings, &error)) << error;
  ASSERT_EQ(openings.size(), 4u);
  std::set<std::string> distinct(openings.begin(), openings.end());
  EXPECT_EQ(distinct.size(), 4u);
  for (const std::string& fen : openings) {
    // Six to ten plies from the start: moves 4 to 6.
    int number = std::stoi(fen.substr(fen.rfind(' ') + 1));
    EXPECT_GE(number, 4);
    EXPECT_LE(number, 6);
  }
}

}  // namespace
