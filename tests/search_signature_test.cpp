// The search signature: fixed depth-6 searches whose node counts, scores and
// lines identify this engine's search exactly. A change that moves any of
// these figures changes the search; it must be intended and explained.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "transcript.h"

struct Signature {
  const char* name;
  const char* setup;  // console input before "on"
  const char* fen_file;
  int ab_nodes;
  int q_nodes;
  int score;
  const char* line;
};

static const Signature signatures[] = {
    {"bench", "bench\n", nullptr, 1380564, 4237602, 115, "g2e4 d6c7 e4g6 h7g6 c2a4 c8d7"},
    {"initial", "", nullptr, 86395, 47948, 0, "g2g3 g7g6 f1g2 f8g7 g1f3 b8c6"},
    {"kiwipete", "load\nkiwipete.fen\n", "kiwipete.fen", 324024, 512476, 14,
     "e2a6 b4c3 d2c3 e6d5 g2g3 d5e4"},
    {"rook_endgame", "load\nrook_endgame.fen\n", "rook_endgame.fen", 24713, 17098, -38,
     "b4f4 h4g3 f4f7 h5c5 f7f3 g3g2"},
    {"two_knights", "load\ntwo_knights.fen\n", "two_knights.fen", 600992, 907603, -3,
     "g2g3 g7g6 c4b5 f8g7 b5c6 d7c6"},
};

TEST(SearchSignature, DepthSixSearches) {
  for (const Signature& s : signatures) {
    Fixture files;
    if (s.fen_file) files.push_back({s.fen_file, ReadFile(TestDataPath(s.fen_file))});
    RunResult run = RunProgram(std::string(s.setup) + "on\noff\nexit\n", files, 600);
    ASSERT_EQ(run.exit_code, 0) << s.name;

    std::smatch m;
    std::regex totals(R"(Total ABnodes: (\d+), Total qnodes: (\d+), Total nodes: (\d+))");
    ASSERT_TRUE(std::regex_search(run.output, m, totals)) << s.name;
    EXPECT_EQ(std::stoi(m[1]), s.ab_nodes) << s.name;
    EXPECT_EQ(std::stoi(m[2]), s.q_nodes) << s.name;
    EXPECT_EQ(std::stoi(m[3]), s.ab_nodes + s.q_nodes) << s.name;

    std::regex last(R"(\n 6  [ 0-9.e+-]{5}\s+\d+\s+\d+\s+\d+\s+(-?\d+)   ([^\n]*)\n)");
    ASSERT_TRUE(std::regex_search(run.output, m, last)) << s.name;
    EXPECT_EQ(std::stoi(m[1]), s.score) << s.name;
    EXPECT_EQ(m[2].str(), s.line) << s.name;

    std::string first_move = std::string(s.line).substr(0, 4);
    EXPECT_NE(run.output.find("Computer's move: " + first_move + "\n"), std::string::npos) << s.name;
  }
}
