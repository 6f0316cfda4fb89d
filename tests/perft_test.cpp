// Counts of the legal move tree against published figures, run through the
// console the way a user runs them: "load" a FEN file, then "perft N".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_scan.h"
#include "transcript.h"

namespace {

#ifdef VARNHOLT_DEEP_PERFT
constexpr bool kDeep = true;
#else
constexpr bool kDeep = false;
#endif

struct PerftCase {
  const char* name;
  const char* fen;
  std::vector<unsigned long long> counts;  // depth 1, 2, ...
  int quick_depth;                         // deepest depth run in every build
};

void PrintTo(const PerftCase& c, std::ostream* os) { *os << c.name; }

std::vector<unsigned long long> NodesLines(const std::string& output) {
  std::vector<unsigned long long> nodes;
  for (const std::string& count : DigitsBetween(output, "\nNodes: ", "\n")) nodes.push_back(std::stoull(count));
  return nodes;
}

std::string ZobristLines(const std::string& output) {
  std::string keys;
  for (const std::string& key : DigitsBetween(output, "Zobrist key: ", "\n")) keys += "Zobrist key: " + key + "\n";
  return keys;
}

class Perft : public testing::TestWithParam<PerftCase> {};

}  // namespace

TEST_P(Perft, MatchesPublishedCounts) {
  const PerftCase& c = GetParam();
  int depth = kDeep ? static_cast<int>(c.counts.size()) : c.quick_depth;
  std::string input = "load\npos.fen\nzobrist\n";
  for (int d = 1; d <= depth; ++d) input += "perft " + std::to_string(d) + "\n";
  input += "zobrist\nexit\n";
  RunResult run = RunProgram(input, {{"pos.fen", std::string(c.fen) + "\n"}}, 300);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::vector<unsigned long long> expected(c.counts.begin(), c.counts.begin() + depth);
  EXPECT_EQ(NodesLines(run.output), expected) << c.name;
  // Counting leaves the position as it found it.
  std::string keys = ZobristLines(run.output);
  ASSERT_EQ(keys.size() % 2, 0u);
  EXPECT_EQ(keys.substr(0, keys.size() / 2), keys.substr(keys.size() / 2)) << c.name;
  EXPECT_EQ(run.output.find("Assertion"), std::string::npos) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Positions, Perft,
    testing::Values(
        PerftCase{"Initial", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                  {20, 400, 8902, 197281, 4865609}, 4},
        PerftCase{"Kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
                  {48, 2039, 97862, 4085603}, 3},
        PerftCase{"RookEndgame", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
                  {14, 191, 2812, 43238, 674624}, 4},
        PerftCase{"Promotions", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
                  {6, 264, 9467, 422333}, 3},
        PerftCase{"PromotionsMirrored",
                  "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
                  {6, 264, 9467, 422333}, 3},
        PerftCase{"DiscoveredPromotion", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
                  {44, 1486, 62379, 2103487}, 3},
        PerftCase{"Middlegame",
                  "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
                  {46, 2079, 89890, 3894594}, 3}),
    [](const testing::TestParamInfo<PerftCase>& info) { return std::string(info.param.name); });

// One line per legal root move in generation order, then the total and the
// time; depths past what the per-ply tables hold are refused.
TEST(PerftOutput, LinesTotalAndRefusal) {
  RunResult run = RunProgram("perft 1\nperft 0\nperft 31\nload\nrook.fen\nperft 2\nexit\n",
                             {{"rook.fen", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -\n"}});
  ASSERT_EQ(run.exit_code, 0);
  ExpectGolden("perft_output", run.output);
}
