// Short mates: a mate search ("go mate N") finds every mate in N moves, and
// a plain search finds them too, within a budget of nodes. A fixed depth is
// the wrong measure for the plain search: how deep its pruning lets a mate
// show in an ending already won moves with every change of the evaluation,
// while the nodes it takes stay few. The positions come from the engine's
// own games (tests/data/mate_positions.txt, made by
// tests/tools/collect_mates.py, and mate_positions_games.txt, made by
// tests/tools/mates_from_games.py), each with its shortest mate.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/notation.h"
#include "book/book.h"
#include "engine_setup.h"
#include "platform/settings.h"
#include "search/driver.h"
#include "search/search.h"
#include "search/ttable.h"
#include "transcript.h"

namespace {

struct MatePosition {
  std::string fen;
  int moves;
};

std::vector<MatePosition> ReadMatePositions(const char* file) {
  std::vector<MatePosition> positions;
  std::istringstream rows(ReadFile(TestDataPath(file)));
  std::string row;
  while (std::getline(rows, row)) {
    size_t bar = row.find('|');
    if (row.empty() || row[0] == '#' || bar == std::string::npos) continue;
    positions.push_back({row.substr(0, bar), std::stoi(row.substr(bar + 1))});
  }
  return positions;
}

// A plain search never stops at a mate of its own accord: it is tried at
// growing budgets, each from scratch, the last half a million nodes.
constexpr long long PLAIN_SEARCH_NODES[] = {25000, 100000, 500000};

// The score of a search of `fen` from a cleared table, the tournament search
// with the evaluation the engine plays with; a node limit of 0 is none.
int SearchFromScratch(const std::string& fen, int depth, int mate_moves, long long node_limit = 0) {
  InitEngineForTests();
  LoadFenText(fen);
  ClearTable();
  search_mode = SEARCH_TOURNAMENT;
  tournament_eval = EVAL_TAPERED;
  book_enabled = 0;
  max_depth = depth;
  time_limit_ms = 1000000000;
  time_target_ms = 0;
  mate_search_moves = mate_moves;
  search_node_limit = node_limit;
  SearchBestMove(OUTPUT_SILENT);
  // Tests that share the process expect the start-up settings.
  search_node_limit = 0;
  mate_search_moves = 0;
  search_mode = SEARCH_CLASSIC;
  tournament_eval = EVAL_CLASSIC;
  return search_score;
}

int MateScore(int moves) { return MATE_SCORE - (2 * moves - 1); }

}  // namespace

TEST(MateSearch, FindsEveryShortMateOfTheEnginesGames) {
  const std::vector<MatePosition> positions = ReadMatePositions("mate_positions.txt");
  ASSERT_GE(positions.size(), 20u);
  for (const MatePosition& p : positions) {
    EXPECT_EQ(SearchFromScratch(p.fen, 2 * p.moves, p.moves), MateScore(p.moves)) << "go mate: " << p.fen;
    int plain = 0;
    for (long long budget : PLAIN_SEARCH_NODES) {
      plain = SearchFromScratch(p.fen, MAX_PLY, 0, budget);
      if (plain == MateScore(p.moves)) break;
    }
    EXPECT_EQ(plain, MateScore(p.moves)) << "plain: " << p.fen;
  }
}

// A plain search of 30,000 nodes (a few hundredths of a second) finds most
// short mates of the games, as often as the searches before it: 217 of the
// 240 (36738f0 and 8723ab9), 218 with the king-safety terms, 217 and 215
// with the weights refitted on the runner's games since, 217 with the
// thirteen terms of the seventh round, 218 with the eighth round's refit.
// The bar
// leaves room for the few that any change of the evaluation or the pruning
// moves across the budget; a search that prunes quiet checks like other
// quiet moves finds only 200.
TEST(MateSearch, PlainSearchFindsShortMatesAsOftenAsBefore) {
  constexpr long long NODES = 30000;
  constexpr int AT_LEAST = 210;
  const std::vector<MatePosition> positions = ReadMatePositions("mate_positions_games.txt");
  ASSERT_EQ(positions.size(), 240u);
  int found = 0;
  for (const MatePosition& p : positions) found += SearchFromScratch(p.fen, MAX_PLY, 0, NODES) == MateScore(p.moves);
  EXPECT_GE(found, AT_LEAST) << found << " of " << positions.size();
}

// The two mates of the issue report through UCI: a queen's mate in two
// behind a king move, and a rook's quiet move that leaves two mates.
TEST(MateSearch, GoMateInUci) {
  RunResult run = RunUciScript(
      "uci\nsetoption name SearchMode value tournament\nsetoption name TournamentEval value tapered\n"
      "position fen 8/8/8/8/7Q/4K3/8/6k1 w - - 0 1\ngo mate 2\n"
      "position fen 5rk1/3p1ppp/1p1p1n2/p7/3PP2P/4PP2/1q6/4KR2 b - - 3 23\ngo mate 3\nquit\n");
  EXPECT_EQ(run.exit_code, 0);
  std::istringstream lines(run.output);
  std::string line, last_score;
  std::vector<std::string> results;
  while (std::getline(lines, line)) {
    if (line.find(" score ") != std::string::npos) last_score = line;
    if (line.rfind("bestmove ", 0) == 0) results.push_back(last_score + " / " + line);
  }
  ASSERT_EQ(results.size(), 2u) << run.output;
  EXPECT_NE(results[0].find(" score mate 2 "), std::string::npos) << results[0];
  EXPECT_NE(results[0].find("bestmove e3f3"), std::string::npos) << results[0];
  EXPECT_NE(results[1].find(" score mate 2 "), std::string::npos) << results[1];
  EXPECT_NE(results[1].find("bestmove f8c8"), std::string::npos) << results[1];
}
