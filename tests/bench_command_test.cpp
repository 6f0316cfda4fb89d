// `varnholt bench`, the command line of engine-testing frameworks: a
// deterministic node count, reported on the last line as "<N> nodes <M> nps".
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "text_scan.h"
#include "transcript.h"

namespace {

// Standard output and exit code of the program run with `arguments`.
std::string RunWith(const std::string& arguments, int* exit_code) {
  std::string command = std::string(VARNHOLT_BINARY) + " " + arguments + " </dev/null 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  size_t read;
  while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, read);
  int status = pclose(pipe);
  *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

// The node count and speed of the last line, "<N> nodes <M> nps"; false
// when the output does not end with one.
bool LastLine(const std::string& output, std::string* nodes, std::string* nps) {
  if (output.size() < 2 || output.back() != '\n') return false;
  const size_t start = output.rfind('\n', output.size() - 2);
  if (start == std::string::npos) return false;
  const std::string line = output.substr(start + 1);
  const size_t nodes_end = DigitsEnd(line, 0);
  if (nodes_end == 0 || !At(line, nodes_end, " nodes ")) return false;
  const size_t nps_end = DigitsEnd(line, nodes_end + 7);
  if (nps_end == nodes_end + 7 || line.substr(nps_end) != " nps\n") return false;
  *nodes = line.substr(0, nodes_end);
  *nps = line.substr(nodes_end + 7, nps_end - (nodes_end + 7));
  return true;
}

// Whether a square's name ("e4") stands at `at`.
bool IsSquare(const std::string& text, size_t at) {
  return at + 2 <= text.size() && text[at] >= 'a' && text[at] <= 'h' && text[at + 1] >= '1' && text[at + 1] <= '8';
}

// The node counts of the rows "position <i>: <N> nodes, best move <move>".
std::vector<std::string> RowNodes(const std::string& output) {
  std::vector<std::string> nodes;
  const std::string start = "position ";
  for (size_t at = output.find(start); at != std::string::npos; at = output.find(start, at + 1)) {
    const size_t index_end = DigitsEnd(output, at + start.size());
    if (index_end == at + start.size() || !At(output, index_end, ": ")) continue;
    const size_t count_end = DigitsEnd(output, index_end + 2);
    if (count_end == index_end + 2 || !At(output, count_end, " nodes, best move ")) continue;
    const size_t move = count_end + 18;
    if (IsSquare(output, move) && IsSquare(output, move + 2) && At(output, move + 4, "\n"))
      nodes.push_back(output.substr(index_end + 2, count_end - (index_end + 2)));
  }
  return nodes;
}

// The recorded count of the bench with evaluation `eval`, from its row
// "<eval> <nodes>"; -1 when there is none.
long long RecordedNodes(const std::string& eval) {
  std::istringstream lines(ReadFile(TestDataPath("bench_nodes.txt")));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    long long nodes = -1;
    if (fields >> name >> nodes && name == eval) return nodes;
  }
  return -1;
}

}  // namespace

// Plain bench searches with the net.
TEST(BenchCommand, LastLineGivesTheRecordedNodeCount) {
  int exit_code = -1;
  std::string output = RunWith("bench", &exit_code);
  EXPECT_EQ(exit_code, 0);
  std::string nodes, nps;
  ASSERT_TRUE(LastLine(output, &nodes, &nps)) << output;
  EXPECT_EQ(std::stoll(nodes), RecordedNodes("nnue")) << output;
  EXPECT_GT(std::stoll(nps), 0);
  // Each position's count, and they add up to the total.
  long long sum = 0;
  const std::vector<std::string> rows = RowNodes(output);
  for (const std::string& row : rows) sum += std::stoll(row);
  EXPECT_EQ(rows.size(), 10u);
  EXPECT_EQ(sum, std::stoll(nodes));
}

TEST(BenchCommand, AnyOtherArgumentIsRefused) {
  for (const char* arguments : {"perft", "bench nnue extra", "bench sse", "bench NNUE"}) {
    int exit_code = -1;
    std::string output = RunWith(arguments, &exit_code);
    EXPECT_EQ(exit_code, 1) << arguments;
    EXPECT_NE(output.find("Usage: "), std::string::npos) << arguments << ": " << output;
    EXPECT_EQ(output.find("VARNHOLT"), std::string::npos) << output;
  }
}

// A named evaluation: "bench nnue" is the plain bench, "bench tapered" the
// tapered evaluation's own count, each the same on every run; "bench
// classic" searches other trees again.
TEST(BenchCommand, NamesTheEvaluationItSearchesWith) {
  struct Case {
    const char* arguments;
    const char* row;  // in bench_nodes.txt; nullptr: none recorded
  };
  const Case cases[] = {{"bench nnue", "nnue"}, {"bench tapered", "tapered"}, {"bench classic", nullptr}};
  std::set<std::string> counts;
  for (const Case& c : cases) {
    int exit_code = -1;
    std::string nodes, again, nps;
    ASSERT_TRUE(LastLine(RunWith(c.arguments, &exit_code), &nodes, &nps)) << c.arguments;
    EXPECT_EQ(exit_code, 0) << c.arguments;
    if (c.row != nullptr) {
      EXPECT_EQ(std::stoll(nodes), RecordedNodes(c.row)) << c.arguments;
    }
    ASSERT_TRUE(LastLine(RunWith(c.arguments, &exit_code), &again, &nps)) << c.arguments;
    EXPECT_EQ(again, nodes) << c.arguments;
    counts.insert(nodes);
  }
  EXPECT_EQ(counts.size(), 3u);
  EXPECT_NE(RecordedNodes("nnue"), RecordedNodes("tapered"));
}
