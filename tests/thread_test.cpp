// The tournament search with helper threads: the shared table under
// concurrent stores, searches that must still find the mates and legal
// moves of one thread, counts summed over the threads, and the protocols'
// stop, ponderhit, quit, MultiPV and analysis with several threads through
// the real program. The ThreadSanitizer build runs exactly these tests.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/attack.h"
#include "board/board.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "engine_setup.h"
#include "platform/settings.h"
#include "position_helpers.h"
#include "position_snapshot.h"
#include "search/deeptable.h"
#include "search/driver.h"
#include "search/history.h"
#include "search/search.h"
#include "search/searchthread.h"
#include "search/threads.h"
#include "search/ttable.h"
#include "text_scan.h"
#include "transcript.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  return found;
}

long long Field(const std::string& info, const std::string& name) {
  const std::string number = NumberAfter(info, " " + name + " ");
  return number.empty() ? -1 : std::stoll(number);
}

// A fixed-depth tournament search of the current position with `threads`
// threads, as a protocol would run it, printing nothing.
void SearchWithThreads(int threads, int depth) {
  search_mode = SEARCH_TOURNAMENT;
  search_threads = threads;
  max_depth = depth;
  time_limit_ms = 1000000000;
  time_target_ms = 0;
  SearchBestMove(OUTPUT_SILENT);
  search_threads = 1;
}

// Whether the side to move is checkmated: in check, and no legal move.
bool IsCheckmated() {
  if (!InCheck(side)) return false;
  GenerateMoves();
  for (int i = ply_first[ply]; i < ply_end[ply]; ++i) {
    if (!MakeMove(move_list[i].move)) continue;
    TakeBack();
    return false;
  }
  return true;
}

// Whether the side to move has a move that mates at once.
bool HasMateInOne() {
  GenerateMoves();
  const int first = ply_first[ply];
  const int end = ply_end[ply];
  for (int i = first; i < end; ++i) {
    if (!MakeMove(move_list[i].move)) continue;
    const bool mate = IsCheckmated();
    TakeBack();
    if (mate) return true;
  }
  return false;
}

// Whether `move` mates in two: every reply leaves a mate in one. Worked out
// here by brute force, not by the engine's search.
bool MatesInTwo(Move move) {
  if (!MakeMove(move)) return false;
  bool all_replies_lose = true;
  bool any_reply = false;
  GenerateMoves();
  const int first = ply_first[ply];
  const int end = ply_end[ply];
  for (int i = first; i < end && all_replies_lose; ++i) {
    if (!MakeMove(move_list[i].move)) continue;
    any_reply = true;
    if (!HasMateInOne()) all_replies_lose = false;
    TakeBack();
  }
  TakeBack();
  return any_reply && all_replies_lose;
}

}  // namespace

// The table under four threads that store and probe the same few thousand
// positions at once, each position's data made from its key: a probe that
// hits must give back exactly that position's data, never a mixture of two
// stores. (The ThreadSanitizer build also holds every access to it.)
TEST(SearchThreads, TableNeverGivesOnePositionAnothersEntry) {
  InitEngineForTests();
  ClearTable();
  AgeDeepTable();
  constexpr int KEYS = 4096;
  constexpr int OPERATIONS = 200000;
  constexpr int THREADS = 4;
  std::vector<uint64_t> keys(KEYS);
  uint64_t state = 0x243F6A8885A308D3ull;
  for (uint64_t& key : keys) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    key = state | 1;
  }
  // Each key's entry: a depth, score and move derived from the key alone.
  auto depth_of = [](uint64_t key) { return static_cast<int>(key >> 58); };
  auto score_of = [](uint64_t key) { return static_cast<int>((key >> 20) & 0x3FFF) - 8000; };
  auto move_of = [](uint64_t key) {
    return MakeMoveId(static_cast<int>(key & 63), static_cast<int>((key >> 6) & 63), 0, MOVE_PAWN);
  };
  std::atomic<int> hits{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < THREADS; ++t) {
    workers.emplace_back([&, t] {
      uint64_t pick = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(t + 1);
      for (int i = 0; i < OPERATIONS; ++i) {
        pick = pick * 6364136223846793005ull + 1442695040888963407ull;
        const uint64_t key = keys[(pick >> 33) % KEYS];
        if ((pick >> 32) & 1) {
          StoreDeep(key, depth_of(key), BOUND_EXACT, score_of(key), move_of(key), score_of(key) / 2);
          continue;
        }
        DeepEntry e;
        if (!ProbeDeep(key, &e)) continue;
        hits.fetch_add(1, std::memory_order_relaxed);
        if (e.depth != depth_of(key) || e.score != score_of(key) || e.move != MoveCode(move_of(key)) ||
            e.eval != score_of(key) / 2)
          wrong.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }
  for (std::thread& w : workers) w.join();
  EXPECT_GT(hits.load(), OPERATIONS / 10);
  EXPECT_EQ(wrong.load(), 0);
}

// A slot whose two words come from different stores, as a store of another
// thread half done leaves it, is found under neither position.
TEST(SearchThreads, TornSlotIsFoundUnderNeitherKey) {
  InitEngineForTests();
  ClearTable();
  AgeDeepTable();
  const uint64_t first = 0x0123456789ABCDEFull;
  const uint64_t second = 0x0FEDCBA987654321ull;
  StoreDeep(first, 7, BOUND_LOWER, 120, NO_MOVE, 30);
  StoreDeep(second, 3, BOUND_UPPER, -45, NO_MOVE, -10);
  DeepEntry e;
  ASSERT_EQ(ProbeDeep(first, &e), 1);
  ASSERT_EQ(ProbeDeep(second, &e), 1);
  // The table's words as pairs (key mixed with data, data): the two slots
  // in use, and their data words exchanged.
  uint64_t* words = reinterpret_cast<uint64_t*>(tt_base);
  const uint64_t pairs = DeepBucketCount() * DEEP_BUCKET_SIZE;
  std::vector<uint64_t> used;
  for (uint64_t p = 0; p < pairs; ++p)
    if (words[2 * p] != 0) used.push_back(p);
  ASSERT_EQ(used.size(), 2u);
  std::swap(words[2 * used[0] + 1], words[2 * used[1] + 1]);
  EXPECT_EQ(ProbeDeep(first, &e), 0);
  EXPECT_EQ(ProbeDeep(second, &e), 0);
}

// With helpers the search still plays a legal move and finds the mates of
// a fixed depth: a mate in two (its move checked here by brute force, since
// the rook ladder has two), and black's mate in three.
TEST(SearchThreads, FindTheMatesOfOneThread) {
  struct Case {
    const char* fen;
    int depth;
    int mate_in;
  };
  const Case cases[] = {
      {"7k/8/8/8/8/8/R7/1R4K1 w - - 0 30", 6, 2},
      {"2k5/8/3K4/8/8/8/8/7R w - - 0 30", 6, 2},
      {"r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 30", 8, 3},
  };
  for (int threads = 2; threads <= 4; ++threads) {
    for (const Case& c : cases) {
      InitEngineForTests();
      LoadFenText(c.fen);
      SearchWithThreads(threads, c.depth);
      const Move best = pv[0][0];
      EXPECT_EQ(IsGeneratedLegalMove(best), 1) << c.fen << " threads " << threads;
      EXPECT_EQ(search_score, MATE_SCORE - (2 * c.mate_in - 1)) << c.fen << " threads " << threads;
      if (c.mate_in == 2) {
        EXPECT_TRUE(MatesInTwo(best)) << c.fen << " " << MoveToText(best);
      } else {
        EXPECT_STREQ(MoveToText(best), "f8c5") << " threads " << threads;
      }
    }
  }
}

// The counts that a search reports, in UCI and in xboard, are the calling
// thread's and the helpers' together; and a search of one thread after
// searches of four is the same search as on a fresh engine (nothing of the
// helpers stays behind).
TEST(SearchThreads, ReportsTheNodesOfAllThreadsAndLeavesNothingBehind) {
  const char* fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
  InitEngineForTests();
  LoadFenText(fen);
  SearchWithThreads(1, 7);
  const long long alone = nodes_before_iteration;
  ASSERT_GT(alone, 0);
  EXPECT_EQ(HelperNodes(), 0);

  InitEngineForTests();
  LoadFenText(fen);
  search_mode = SEARCH_TOURNAMENT;
  search_threads = 4;
  // Deep enough that the helpers have counted (and published) long before
  // the last report, on a busy machine too.
  max_depth = 10;
  time_limit_ms = 1000000000;
  time_target_ms = 0;
  const std::string out = Captured([] { SearchBestMove(OUTPUT_UCI); });
  search_threads = 1;
  const long long own = nodes_before_iteration;
  const long long helpers = HelperNodes();
  EXPECT_GT(helpers, 0);
  const std::vector<std::string> infos = LinesStartingWith(out, "info depth 10 ");
  ASSERT_EQ(infos.size(), 1u) << out;
  // The helpers may still count between the last report and their stop.
  EXPECT_GT(Field(infos[0], "nodes"), own) << infos[0];
  EXPECT_LE(Field(infos[0], "nodes"), own + helpers) << infos[0];

  // xboard's thinking lines count each iteration's nodes: together, every
  // thread's nodes up to the last line.
  InitEngineForTests();
  LoadFenText(fen);
  search_threads = 4;
  const std::string post = Captured([] { SearchBestMove(OUTPUT_XBOARD); });
  search_threads = 1;
  long long posted = 0;
  std::istringstream lines(post);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    long long depth, score, centiseconds, count;
    if (words >> depth >> score >> centiseconds >> count) posted += count;
  }
  EXPECT_GT(posted, nodes_before_iteration) << post;
  EXPECT_LE(posted, nodes_before_iteration + HelperNodes()) << post;

  InitEngineForTests();
  LoadFenText(fen);
  SearchWithThreads(1, 7);
  EXPECT_EQ(nodes_before_iteration, alone);
  EXPECT_EQ(HelperNodes(), 0);
}

// A search on the clock with helpers ends on its time like one alone.
TEST(SearchThreads, TimedSearchStopsTheHelpers) {
  InitEngineForTests();
  LoadFenText("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  search_mode = SEARCH_TOURNAMENT;
  search_threads = 3;
  max_depth = MAX_PLY;
  time_limit_ms = 300;
  time_target_ms = 0;
  const auto start = Clock::now();
  SearchBestMove(OUTPUT_SILENT);
  search_threads = 1;
  const double ms = MsSince(start);
  EXPECT_GE(ms, 250);
  EXPECT_LT(ms, 3000);
  EXPECT_EQ(IsGeneratedLegalMove(pv[0][0]), 1);
  time_limit_ms = DEFAULT_TIME_LIMIT_MS;
}

// The option: shown, clamped to 1..256, refused without a number, and
// taken between searches of one session, every search answering.
TEST(SearchThreads, UciThreadsOptionIsClampedAndTakenBetweenSearches) {
  RunResult run = RunUciScript(
      "uci\nsetoption name Threads value 1000\nuci\nsetoption name Threads value -3\nuci\n"
      "setoption name Threads value many\nsetoption name Threads value 3\nuci\n"
      "position startpos moves e2e4\ngo depth 6\nsetoption name Threads value 1\nucinewgame\n"
      "position startpos moves e2e4\ngo depth 6\n"
      "setoption name Threads value 2\nposition startpos moves e2e4 e7e5\ngo depth 6\nquit\n");
  EXPECT_EQ(run.exit_code, 0);
  const std::vector<std::string> options = LinesStartingWith(run.output, "option name Threads ");
  ASSERT_EQ(options.size(), 4u) << run.output;
  EXPECT_EQ(options[0], "option name Threads type spin default 1 min 1 max 256");
  EXPECT_EQ(options[1], "option name Threads type spin default 256 min 1 max 256");
  EXPECT_EQ(options[2], "option name Threads type spin default 1 min 1 max 256");
  EXPECT_EQ(options[3], "option name Threads type spin default 3 min 1 max 256");
  EXPECT_EQ(LinesStartingWith(run.output, "info string Threads needs a number of threads").size(), 1u);
  const std::vector<std::string> best = LinesStartingWith(run.output, "bestmove ");
  ASSERT_EQ(best.size(), 3u) << run.output;
  for (const std::string& b : best) EXPECT_NE(b, "bestmove 0000");
  // The second search, alone, reports what one thread always reports.
  RunResult alone = RunUciScript("uci\nposition startpos moves e2e4\ngo depth 6\nquit\n");
  const std::vector<std::string> alone_infos = LinesStartingWith(alone.output, "info depth 6 ");
  std::vector<std::string> infos = LinesStartingWith(run.output, "info depth 6 ");
  ASSERT_EQ(infos.size(), 3u);
  ASSERT_EQ(alone_infos.size(), 1u);
  EXPECT_EQ(Field(infos[1], "nodes"), Field(alone_infos[0], "nodes"));
}

// "go nodes" holds to the node with one thread or four: the threads draw
// their nodes from one pool, so the search never passes the limit, and
// the search ends once every lot drawn is spent. The count
// reported is every thread's, and so is the limit: a thread left out of
// either would make the two disagree here or with the threads' own counts
// below.
TEST(SearchThreads, NodeLimitHoldsToTheNodeForAnyThreads) {
  struct Case {
    int threads;
    long long limit;
  };
  const Case cases[] = {{1, 1}, {1, 1000}, {1, 5000}, {1, 20000}, {4, 1}, {4, 1000}, {4, 5000}, {4, 20000}};
  for (const Case& c : cases) {
    const std::string script = "uci\nsetoption name Threads value " + std::to_string(c.threads) +
                               "\nposition startpos\ngo nodes " + std::to_string(c.limit) + "\nquit\n";
    RunResult run = RunUciScript(script);
    EXPECT_EQ(run.exit_code, 0);
    const std::vector<std::string> infos = LinesStartingWith(run.output, "info depth ");
    ASSERT_GE(infos.size(), 1u) << run.output;
    const long long last = Field(infos.back(), "nodes");
    EXPECT_EQ(last, c.limit) << c.threads << " threads: " << infos.back();
    const std::vector<std::string> best = LinesStartingWith(run.output, "bestmove ");
    ASSERT_EQ(best.size(), 1u) << run.output;
    EXPECT_NE(best[0], "bestmove 0000");
  }
}

// The same limit in the program's own terms: every thread's own count adds
// up to what the search reports, no thread passes the pool, and each helper
// searched a share of it.
TEST(SearchThreads, NodeLimitIsSharedByEveryThreadsOwnCount) {
  InitEngineForTests();
  LoadFenText("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  search_mode = SEARCH_TOURNAMENT;
  search_threads = 4;
  max_depth = MAX_PLY;
  time_limit_ms = 1000000000;
  time_target_ms = 0;
  SearchRequest request;
  request.node_limit = 200000;
  const std::string out = Captured([&] {
    request.output_mode = OUTPUT_UCI;
    SearchFor(request);
  });
  search_threads = 1;
  long long sum = nodes_before_iteration + nodes + qnodes;
  for (int i = 1; i < 4; ++i) {
    EXPECT_GT(HelperNodeCount(i), 0) << "helper " << i;
    sum += HelperNodeCount(i);
  }
  EXPECT_EQ(sum, 200000);
  const std::vector<std::string> infos = LinesStartingWith(out, "info depth ");
  ASSERT_GE(infos.size(), 1u) << out;
  EXPECT_EQ(Field(infos.back(), "nodes"), sum) << infos.back();
}

// Helpers search until the calling thread ends the search, past a depth
// limit that is the caller's alone: a helper that stopped at that depth,
// or after its first few iterations, would leave its core idle.
TEST(SearchThreads, HelpersSearchUntilTheSearchEnds) {
  InitEngineForTests();
  LoadFenText("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  SearchWithThreads(3, 14);
  const long long own = nodes_before_iteration;
  for (int i = 1; i < 3; ++i) {
    EXPECT_FALSE(HelperEndedByItself(i)) << "helper " << i;
    // Searching as long as the caller, a helper counts about as much;
    // a quarter leaves room for a machine that starves one thread.
    EXPECT_GT(HelperNodeCount(i), own / 4) << "helper " << i << " counted " << HelperNodeCount(i) << " of " << own;
  }
}

// A helper told to stop leaves its search at its next poll, wherever it
// is. Its polls come every 1,024 nodes of each of its two counters, so
// both its published count when the stop was asked and its count at the
// next poll may lag by up to twice that: 4,096 nodes in all. A helper
// that finished its iteration first would count tens of thousands more.
TEST(SearchThreads, HelpersLeaveAtTheirNextPollOnStop) {
  InitEngineForTests();
  LoadFenText("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  search_mode = SEARCH_TOURNAMENT;
  search_threads = 4;
  max_depth = MAX_PLY;
  for (int limit_ms : {150, 400}) {
    time_limit_ms = limit_ms;
    time_target_ms = 0;
    SearchBestMove(OUTPUT_SILENT);
    for (int i = 1; i < 4; ++i) EXPECT_GT(HelperNodeCount(i), 0) << "helper " << i;
    EXPECT_LE(MostHelperNodesAfterStop(), 4 * 1024) << "after " << limit_ms << " ms";
  }
  search_threads = 1;
  time_limit_ms = DEFAULT_TIME_LIMIT_MS;
}

// MultiPV with helpers: the lines stay distinct and best first.
TEST(SearchThreads, MultiPvWithHelpers) {
  RunResult run = RunUciScript(
      "uci\nsetoption name Threads value 3\nsetoption name MultiPV value 3\nposition startpos moves e2e4\n"
      "go depth 6\nquit\n");
  EXPECT_EQ(run.exit_code, 0);
  std::vector<std::string> depth6 = LinesStartingWith(run.output, "info depth 6 ");
  ASSERT_EQ(depth6.size(), 3u) << run.output;
  std::vector<std::string> first_moves;
  int previous_score = 1 << 30;
  for (int k = 0; k < 3; ++k) {
    EXPECT_NE(depth6[k].find(" multipv " + std::to_string(k + 1) + " "), std::string::npos) << depth6[k];
    const std::string score = NumberAfter(depth6[k], " score cp ");
    ASSERT_FALSE(score.empty()) << depth6[k];
    EXPECT_LE(std::stoi(score), previous_score);
    previous_score = std::stoi(score);
    const size_t pv = depth6[k].find(" pv ");
    ASSERT_NE(pv, std::string::npos);
    first_moves.push_back(depth6[k].substr(pv + 4, 4));
  }
  EXPECT_NE(first_moves[0], first_moves[1]);
  EXPECT_NE(first_moves[1], first_moves[2]);
  EXPECT_NE(first_moves[0], first_moves[2]);
  const std::vector<std::string> best = LinesStartingWith(run.output, "bestmove ");
  ASSERT_EQ(best.size(), 1u);
  EXPECT_EQ(best[0].substr(9, 4), first_moves[0]);
}

// "stop", "ponderhit" and "quit" reach a search of four threads as they
// reach one alone.
TEST(SearchThreads, StopPonderhitAndQuitWithHelpers) {
  PipeSession s = Start();
  Send(s, "uci\nsetoption name Threads value 4\nsetoption name Ponder value true\n");
  ASSERT_NE(WaitFor(s, "uciok", 10000), "");
  Send(s, "position startpos\ngo infinite\n");
  EXPECT_EQ(WaitFor(s, "bestmove", 800), "");
  auto sent = Clock::now();
  Send(s, "stop\n");
  std::string best = WaitFor(s, "bestmove ", 5000);
  EXPECT_NE(best, "");
  EXPECT_NE(best, "bestmove 0000");
  EXPECT_LT(MsSince(sent), 1000);
  // Pondering: no answer past the movetime until "ponderhit", then within it.
  Send(s, "position startpos moves e2e4 e7e5\ngo ponder movetime 300\n");
  EXPECT_EQ(WaitFor(s, "bestmove", 800), "");
  auto hit = Clock::now();
  Send(s, "ponderhit\n");
  EXPECT_NE(WaitFor(s, "bestmove ", 3000), "");
  EXPECT_GE(MsSince(hit), 250);
  EXPECT_LE(MsSince(hit), 2000);
  // Quit in the middle of a search ends the program at once, cleanly.
  Send(s, "position startpos moves d2d4\ngo infinite\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto quit = Clock::now();
  Send(s, "quit\n");
  EXPECT_NE(WaitFor(s, "bestmove ", 3000), "");
  EXPECT_EQ(Finish(s, 3000), 0);
  EXPECT_LT(MsSince(quit), 2000);
}

// xboard's "cores" sets the threads of the tournament search: a game move,
// an analysis that "exit" ends, and a move again after "cores 0" (one thread).
TEST(SearchThreads, XboardCoresPlaysAndAnalyses) {
  RunResult run = RunProgram(
      "xboard\nprotover 2\ncores 3\nnew\nsd 6\npost\ne2e4\nforce\nanalyze\nexit\ncores 0\nsd 4\ngo\nquit\n",
      {{"varnholt_5_00.ini", "#SEARCH_MODE tournament\n"}}, 120);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find("feature smp=1\n"), std::string::npos);
  const std::vector<std::string> moves = LinesStartingWith(run.output, "move ");
  ASSERT_EQ(moves.size(), 2u) << run.output;
  for (const std::string& m : moves) EXPECT_EQ(m.size(), 9u) << m;
  EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;
}

namespace {

// What each helper held just after it took the root, in its own thread.
PositionSnapshot helper_roots[4];
uint64_t helper_piece_sets[4][3][PIECE_TYPES];
UndoEntry helper_last_undo[4];
int helper_game_start[4];

void RecordHelperRoot(int index) {
  if (index >= 4) return;
  helper_roots[index] = TakeSnapshot();
  std::memcpy(helper_piece_sets[index], piece_set, sizeof piece_set);
  helper_last_undo[index] = undo_stack[hply - 1];
  helper_game_start[index] = game_start_hply;
}

long long HistoryWeight(const SearchThread& thread) {
  long long sum = 0;
  for (const auto& colour : thread.history.by_squares)
    for (int16_t entry : colour) sum += entry < 0 ? -entry : entry;
  return sum;
}

}  // namespace

// A helper searches the caller's position whole: the board, the piece
// sets, the rights, the counters, the key and the game's undo records (a
// field of the position left behind would reach it as zero or stale).
TEST(SearchThreads, HelpersTakeTheCallersPositionWhole) {
  InitEngineForTests();
  // A game in progress from a set-up: castling rights, an en-passant
  // square, a fifty-move count and undo records that a helper must all see
  // as its caller does.
  LoadFenText("r1bqk2r/pppp1ppp/2n2n2/2b1p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 4 4");
  Play("f1e2");
  Play("a7a6");
  Play("e1g1");
  Play("b7b5");
  Play("a2a4");
  Play("b5b4");
  Play("c2c4");
  const PositionSnapshot caller = TakeSnapshot();
  uint64_t caller_sets[3][PIECE_TYPES];
  std::memcpy(caller_sets, piece_set, sizeof piece_set);
  const UndoEntry caller_last = undo_stack[hply - 1];
  SetHelperStartHook(RecordHelperRoot);
  SearchWithThreads(4, 6);
  SetHelperStartHook(nullptr);
  for (int i = 1; i < 4; ++i) {
    EXPECT_TRUE(helper_roots[i] == caller) << "helper " << i;
    EXPECT_EQ(0, std::memcmp(helper_piece_sets[i], caller_sets, sizeof caller_sets)) << "helper " << i;
    EXPECT_EQ(0, std::memcmp(&helper_last_undo[i], &caller_last, sizeof caller_last)) << "helper " << i;
    EXPECT_EQ(helper_game_start[i], game_start_hply) << "helper " << i;
    EXPECT_EQ(helper_roots[i].ep, caller.ep);
  }
  EXPECT_NE(caller.ep, 0) << "the test wants an en-passant square";
}

// Helpers live in a pool and keep what they learnt: the next search starts
// from half of each helper's square history, as the caller's does, and a
// clearing by the caller (a new game) reaches the helpers too.
TEST(SearchThreads, HelpersKeepTheirHistoryBetweenSearches) {
  InitEngineForTests();
  LoadFenText("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  ClearMoveHistory();
  SearchWithThreads(3, 13);
  const SearchThread* helper = HelperThreadState(1);
  ASSERT_NE(helper, nullptr);
  const MoveHistory learnt = helper->history;
  ASSERT_GT(HistoryWeight(*helper), 0) << HelperNodeCount(1) << " nodes, the caller " << nodes_before_iteration;

  // A search with a node limit of 1: the helpers wake, age their history
  // and find nothing left to search.
  SearchRequest request;
  request.node_limit = 1;
  search_threads = 3;
  SearchFor(request);
  ASSERT_EQ(HelperThreadState(1), helper) << "a new thread, not the pool's";
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < HISTORY_SIZE; ++i)
      ASSERT_EQ(helper->history.by_squares[c][i], learnt.by_squares[c][i] / 2) << c << " " << i;
  EXPECT_EQ(0, std::memcmp(helper->history.countermove, learnt.countermove, sizeof learnt.countermove));

  ClearMoveHistory();
  SearchFor(request);
  search_threads = 1;
  EXPECT_EQ(HistoryWeight(*helper), 0);
}

// The net with helpers: each thread carries the sums of its own line (the
// ThreadSanitizer build holds every access), so four threads search with
// the net as one does and find the same mate.
TEST(SearchThreads, NetSearchesWithHelpers) {
  InitEngineForTests();
  const int saved_eval = tournament_eval;
  tournament_eval = EVAL_NNUE;
  LoadFenText("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  SearchWithThreads(4, 10);
  EXPECT_EQ(IsGeneratedLegalMove(pv[0][0]), 1);
  for (int i = 1; i < 4; ++i) EXPECT_GT(HelperNodeCount(i), 0) << "helper " << i;
  // A mate in one the material-only net cannot see coming but the search
  // finds, with every thread evaluating by the net.
  LoadFenText("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
  SearchWithThreads(4, 6);
  EXPECT_STREQ(MoveToText(pv[0][0]), "a1a8");
  tournament_eval = saved_eval;
}
