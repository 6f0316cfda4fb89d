// `varnholt bench`, the command line of engine-testing frameworks: a
// deterministic node count, reported on the last line as "<N> nodes <M> nps".
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>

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

long long RecordedNodes() {
  std::istringstream lines(ReadFile(TestDataPath("bench_nodes.txt")));
  std::string line;
  while (std::getline(lines, line))
    if (!line.empty() && line[0] != '#') return std::stoll(line);
  return -1;
}

}  // namespace

TEST(BenchCommand, LastLineGivesTheRecordedNodeCount) {
  int exit_code = -1;
  std::string output = RunWith("bench", &exit_code);
  EXPECT_EQ(exit_code, 0);
  std::smatch last;
  ASSERT_TRUE(std::regex_search(output, last, std::regex(R"(\n(\d+) nodes (\d+) nps\n$)"))) << output;
  EXPECT_EQ(std::stoll(last[1]), RecordedNodes()) << output;
  EXPECT_GT(std::stoll(last[2]), 0);
  // Each position's count, and they add up to the total.
  std::regex row(R"(position \d+: (\d+) nodes, best move [a-h][1-8][a-h][1-8]\n)");
  long long sum = 0;
  int rows = 0;
  for (auto it = std::sregex_iterator(output.begin(), output.end(), row); it != std::sregex_iterator(); ++it) {
    sum += std::stoll((*it)[1]);
    ++rows;
  }
  EXPECT_EQ(rows, 10);
  EXPECT_EQ(sum, std::stoll(last[1]));
}

TEST(BenchCommand, AnyOtherArgumentIsRefused) {
  int exit_code = -1;
  std::string output = RunWith("perft", &exit_code);
  EXPECT_EQ(exit_code, 1);
  EXPECT_NE(output.find("Usage: "), std::string::npos) << output;
  EXPECT_EQ(output.find("VARNHOLT"), std::string::npos) << output;
}
