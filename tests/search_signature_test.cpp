// The search signatures: fixed depth-6 searches whose node counts, scores and
// lines identify each of the engine's two searches exactly. A change that
// moves any of these figures changes that search; it must be intended and
// explained.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "text_scan.h"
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

// Where blanks and then a number from `at` end (a minus allowed when
// `is_signed`); `at` when they are not there.
static size_t BlanksAndNumberEnd(const std::string& text, size_t at, bool is_signed) {
  size_t p = at;
  while (p < text.size() && IsSpace(text[p])) ++p;
  if (p == at) return at;
  const size_t end = is_signed ? SignedNumberEnd(text, p) : DigitsEnd(text, p);
  return end == p ? at : end;
}

// The three counts of the first "Total ABnodes: A, Total qnodes: Q, Total
// nodes: N".
static bool ReadTotals(const std::string& output, std::vector<std::string>* totals) {
  const char* const labels[] = {"Total ABnodes: ", ", Total qnodes: ", ", Total nodes: "};
  for (size_t at = output.find(labels[0]); at != std::string::npos; at = output.find(labels[0], at + 1)) {
    totals->clear();
    size_t p = at;
    for (const std::string label : labels) {
      if (!At(output, p, label)) break;
      const size_t end = DigitsEnd(output, p + label.size());
      if (end == p + label.size()) break;
      totals->push_back(output.substr(p + label.size(), end - p - label.size()));
      p = end;
    }
    if (totals->size() == 3) return true;
  }
  return false;
}

// The score and the line of the first depth-6 iteration line at the console:
// " 6  ", the time column (five characters), three counts, the score, three
// blanks and the line.
static bool ReadDepthSix(const std::string& output, std::string* score, std::string* line) {
  const std::string start = "\n 6  ";
  for (size_t at = output.find(start); at != std::string::npos; at = output.find(start, at + 1)) {
    size_t p = at + start.size();
    const size_t not_time = output.find_first_not_of(" 0123456789.e+-", p);
    if (output.size() < p + 5 || (not_time != std::string::npos && not_time < p + 5)) continue;
    p += 5;
    bool counts = true;
    for (int count = 0; count < 3 && counts; ++count) {
      const size_t end = BlanksAndNumberEnd(output, p, false);
      counts = end != p;
      p = end;
    }
    if (!counts) continue;
    const size_t score_end = BlanksAndNumberEnd(output, p, true);
    if (score_end == p || !At(output, score_end, "   ")) continue;
    const size_t line_end = output.find('\n', score_end + 3);
    if (line_end == std::string::npos) continue;
    size_t score_start = p;
    while (IsSpace(output[score_start])) ++score_start;
    *score = output.substr(score_start, score_end - score_start);
    *line = output.substr(score_end + 3, line_end - score_end - 3);
    return true;
  }
  return false;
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

    std::vector<std::string> totals;
    ASSERT_TRUE(ReadTotals(run.output, &totals)) << s.name;
    EXPECT_EQ(std::stoi(totals[0]), s.ab_nodes) << s.name;
    EXPECT_EQ(std::stoi(totals[1]), s.q_nodes) << s.name;
    EXPECT_EQ(std::stoi(totals[2]), s.ab_nodes + s.q_nodes) << s.name;

    std::string score, line;
    ASSERT_TRUE(ReadDepthSix(run.output, &score, &line)) << s.name;
    EXPECT_EQ(std::stoi(score), s.score) << s.name;
    EXPECT_EQ(line, s.line) << s.name;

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
