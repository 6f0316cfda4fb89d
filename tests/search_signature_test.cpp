// The search signatures: fixed depth-6 searches whose node counts, scores and
// lines identify each of the engine's two searches exactly. A change that
// moves any of these figures changes that search; it must be intended and
// explained.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "transcript.h"

struct Signature {
  std::string name;
  std::string setup;     // console input before "on"
  std::string fen_file;  // empty when the set-up loads none
  int ab_nodes = 0;
  int q_nodes = 0;
  int score = 0;
  std::string line;
};

// The table is shared with `make bench`, which checks its totals. A set-up
// is "bench", "new" (the initial position) or a FEN file in tests/data.
static std::vector<Signature> ReadSignatures(const char* table_file) {
  std::vector<Signature> table;
  std::istringstream in(ReadFile(TestDataPath(table_file)));
  std::string row;
  while (std::getline(in, row)) {
    if (row.empty() || row[0] == '#') continue;
    std::istringstream fields(row);
    Signature s;
    std::string setup;
    fields >> s.name >> setup >> s.ab_nodes >> s.q_nodes >> s.score;
    std::getline(fields >> std::ws, s.line);
    if (setup == "bench") {
      s.setup = "bench\n";
    } else if (setup != "new") {
      s.fen_file = setup;
      s.setup = "load\n" + setup + "\n";
    }
    table.push_back(s);
  }
  return table;
}

// Runs every search of `table_file` at the console, with `ini` as the INI
// file when it is not empty.
static void CheckSignatures(const char* table_file, const std::string& ini) {
  const std::vector<Signature> signatures = ReadSignatures(table_file);
  ASSERT_EQ(signatures.size(), 5u);
  for (const Signature& s : signatures) {
    Fixture files;
    if (!ini.empty()) files.push_back({"varnholt_5_00.ini", ini});
    if (!s.fen_file.empty()) files.push_back({s.fen_file, ReadFile(TestDataPath(s.fen_file))});
    RunResult run = RunProgram(s.setup + "on\noff\nexit\n", files, 600);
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

    std::string first_move = s.line.substr(0, 4);
    EXPECT_NE(run.output.find("Computer's move: " + first_move + "\n"), std::string::npos) << s.name;
  }
}

TEST(SearchSignature, DepthSixSearches) { CheckSignatures("search_signature.txt", ""); }

TEST(SearchSignature, TournamentDepthSixSearches) {
  CheckSignatures("tournament_signature.txt", "#SEARCH_MODE tournament\n");
}

TEST(SearchSignature, TaperedEvaluationDepthSixSearches) {
  CheckSignatures("tapered_signature.txt", "#SEARCH_MODE tournament\n#TOURNAMENT_EVAL tapered\n");
}
