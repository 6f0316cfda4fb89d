// What the interfaces are shown of a search's lines: several lines ranked
// best first with the move played taken from the first, one line per legal
// move when fewer moves exist than lines asked for, the limits after a
// searchmoves list, and a level's posted line naming the move it plays.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "transcript.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The word after `name` in a line, or "".
std::string WordAfter(const std::string& line, const std::string& name) {
  std::istringstream words(line);
  for (std::string word; words >> word;)
    if (word == name) return words >> word ? word : "";
  return "";
}

// A UCI score as one comparable number: mates beyond every centipawn score,
// the quicker the higher.
long long Comparable(const std::string& line) {
  std::string mate = WordAfter(line, "mate");
  if (!mate.empty()) {
    long long moves = std::stoll(mate);
    return moves > 0 ? 1000000 - moves : -1000000 - moves;
  }
  return std::stoll(WordAfter(line, "cp"));
}

struct Search {
  std::vector<std::vector<std::string>> iterations;  // each depth's multipv lines, in printed order
  std::string bestmove;
};

// The searches of a UCI session, each with its iterations of multipv lines.
std::vector<Search> Searches(const std::string& output) {
  std::vector<Search> searches(1);
  std::string depth_seen;
  for (const std::string& line : Lines(output)) {
    if (line.rfind("bestmove ", 0) == 0) {
      searches.back().bestmove = WordAfter(line, "bestmove");
      searches.emplace_back();
      depth_seen.clear();
    } else if (line.rfind("info depth ", 0) == 0 && !WordAfter(line, "multipv").empty() &&
               !WordAfter(line, "score").empty()) {
      std::string depth = WordAfter(line, "depth");
      if (depth != depth_seen) searches.back().iterations.emplace_back();
      depth_seen = depth;
      searches.back().iterations.back().push_back(line);
    }
  }
  searches.pop_back();
  return searches;
}

const char KIWIPETE[] = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

}  // namespace

TEST(SearchLines, MultiPvRanksEveryIterationAndPlaysItsFirstLine) {
  struct Case {
    const char* setup;
    const char* depth;
  };
  const Case cases[] = {
      {"setoption name SearchMode value classic\n", "5"},
      {"setoption name SearchMode value tournament\nsetoption name TournamentEval value tapered\n", "10"},
  };
  for (const Case& c : cases) {
    RunResult run = RunUciScript(std::string("uci\n") + c.setup + "setoption name MultiPV value 4\n" +
                                 "position fen " + KIWIPETE + "\ngo depth " + c.depth + "\nquit\n");
    std::vector<Search> searches = Searches(run.output);
    ASSERT_EQ(searches.size(), 1u) << run.output;
    const Search& s = searches[0];
    ASSERT_FALSE(s.iterations.empty()) << run.output;
    for (const std::vector<std::string>& lines : s.iterations) {
      ASSERT_EQ(lines.size(), 4u) << run.output;
      for (size_t k = 0; k < lines.size(); ++k) {
        EXPECT_EQ(WordAfter(lines[k], "multipv"), std::to_string(k + 1)) << lines[k];
        if (k > 0) {
          EXPECT_GE(Comparable(lines[k - 1]), Comparable(lines[k])) << lines[k - 1] << "\n" << lines[k];
        }
      }
    }
    EXPECT_EQ(s.bestmove, WordAfter(s.iterations.back()[0], "pv")) << run.output;
  }
}

// Three legal moves and five lines asked for: each iteration shows three.
TEST(SearchLines, NoMoreLinesThanLegalMoves) {
  for (const char* mode : {"classic", "tournament"}) {
    RunResult run = RunUciScript(std::string("uci\nsetoption name SearchMode value ") + mode +
                                 "\nsetoption name MultiPV value 5\n"
                                 "position fen 7k/8/8/8/8/8/8/K7 w - - 0 1\ngo depth 3\nquit\n");
    std::vector<Search> searches = Searches(run.output);
    ASSERT_EQ(searches.size(), 1u) << run.output;
    ASSERT_EQ(searches[0].iterations.size(), 3u) << run.output;
    for (const std::vector<std::string>& lines : searches[0].iterations) EXPECT_EQ(lines.size(), 3u) << run.output;
    int info_lines = 0;
    for (const std::string& line : Lines(run.output)) info_lines += line.rfind("info depth ", 0) == 0;
    EXPECT_EQ(info_lines, 9) << run.output;
  }
}

// The limits that follow a searchmoves list hold.
TEST(SearchLines, DepthAfterTheSearchmovesList) {
  for (const char* mode : {"classic", "tournament"}) {
    RunResult run = RunUciScript(std::string("uci\nsetoption name SearchMode value ") + mode +
                                 "\nposition startpos\ngo searchmoves e2e4 d2d4 depth 3\nquit\n");
    std::string last_depth, best;
    for (const std::string& line : Lines(run.output)) {
      if (line.rfind("info depth ", 0) == 0 && !WordAfter(line, "score").empty()) last_depth = WordAfter(line, "depth");
      if (line.rfind("bestmove ", 0) == 0) best = WordAfter(line, "bestmove");
    }
    EXPECT_EQ(last_depth, "3") << run.output;
    EXPECT_TRUE(best == "e2e4" || best == "d2d4") << run.output;
  }
}

// At the lowest level the engine now and then plays a candidate other than
// its best; the last line it posts before a move is always that move's.
TEST(SearchLines, XboardLevelPostsTheLineOfTheMovePlayed) {
  std::string input = "xboard\nprotover 2\npost\n";
  const int searches = 16;
  for (int i = 0; i < searches; ++i)
    input += "new\nforce\nsetboard r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3\ngo\n";
  input += "quit\n";
  RunResult run = RunProgram(input, {{"varnholt_5_00.ini", "#STRENGTH_ELO 1350\n"}}, 300);
  EXPECT_EQ(run.exit_code, 0);
  std::string last_first_move;
  std::map<std::string, int> played;
  for (const std::string& line : Lines(run.output)) {
    std::istringstream words(line);
    int depth, score, time;
    long long nodes;
    std::string first;
    if (words >> depth >> score >> time >> nodes >> first) last_first_move = first;
    if (line.rfind("move ", 0) == 0) {
      std::string move = line.substr(5);
      EXPECT_EQ(last_first_move, move) << run.output;
      ++played[move];
      last_first_move.clear();
    }
  }
  int total = 0;
  for (const auto& [move, count] : played) total += count;
  EXPECT_EQ(total, searches) << run.output;
}

// A hint is the engine's own advice: at the lowest level it names the move
// that full strength names, here in positions with a mate in four.
TEST(SearchLines, XboardHintIsNeverALevelsChoice) {
  std::vector<std::string> fens;
  std::istringstream rows(ReadFile(TestDataPath("mate_positions.txt")));
  for (std::string row; std::getline(rows, row) && fens.size() < 8;)
    if (row.size() > 4 && row[0] != '#' && row.compare(row.size() - 4, 4, " | 4") == 0)
      fens.push_back(row.substr(0, row.size() - 4));
  ASSERT_EQ(fens.size(), 8u);
  auto hints = [&fens](const char* ini) {
    std::string input = "xboard\nprotover 2\n";
    for (const std::string& fen : fens) input += "new\nforce\nsetboard " + fen + "\nsd 8\nhint\n";
    RunResult run = RunProgram(input + "quit\n", {{"varnholt_5_00.ini", ini}}, 300);
    std::vector<std::string> found;
    for (const std::string& line : Lines(run.output))
      if (line.rfind("Hint: ", 0) == 0) found.push_back(line);
    return found;
  };
  std::vector<std::string> full = hints("#SEARCH_MODE tournament\n#TOURNAMENT_EVAL tapered\n");
  ASSERT_EQ(full.size(), fens.size());
  EXPECT_EQ(hints("#STRENGTH_ELO 1350\n"), full);
}
