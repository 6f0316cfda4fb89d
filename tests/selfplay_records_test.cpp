// What the self-play runner reads and writes as text: engine lines, the
// results file of a run, the opening file and the PGN of a game.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "selfplay/cmdline.h"
#include "selfplay/openings.h"
#include "selfplay/pgn.h"
#include "selfplay/referee.h"
#include "selfplay/results.h"
#include "selfplay/ucitext.h"

namespace {

// Feeds literal text to the self-play readers and writers and compares the parsed fields, or the
// text they produce, with literals. Engine lines and command lines go mostly through tables of
// cases, with the input or the error text added to many failure messages so that a failing row can
// be found. The opening tests go through a real temporary file, which their fixture names and
// removes. Chess960 is a switch set outside the reader's arguments, so the test that turns it on
// also turns it off. The match command lines reach the parser through one helper that builds an
// argument array from strings.
TEST(SelfplayEngineText, BestMoveLines) {
  struct Case {
    const char* line;
    bool is_bestmove;
    // Compared only for rows with is_bestmove true; in the other rows it is a filler.
    const char* move;
  };
  const Case cases[] = {
      {"bestmove e2e4", true, "e2e4"},
      {"bestmove e7e8q ponder d7d6", true, "e7e8q"},
      {"  bestmove\te2e4  ", true, "e2e4"},
      {"bestmove (none)", true, "(none)"},
      {"bestmove", true, ""},
      {"bestmoves e2e4", false, ""},
      {"info bestmove e2e4", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    // Starts non-empty so that the bare "bestmove" row proves the reader writes an empty word
    // instead of leaving the buffer alone. The literal takes ten places, so a smaller
    // MOVE_WORD_SIZE would not compile.
    char move[MOVE_WORD_SIZE] = "unchanged";
    EXPECT_EQ(ReadBestMove(c.line, move), c.is_bestmove) << c.line;
    if (c.is_bestmove) {
      EXPECT_STREQ(move, c.move) << c.line;
    }
  }
  // A move word of any length is cut to fit.
  std::string long_word = "bestmove " + std::string(5000, 'e');
  char move[MOVE_WORD_SIZE];
  ASSERT_TRUE(ReadBestMove(long_word.c_str(), move));
  // The last place holds the terminating zero, so 5000 letters leave MOVE_WORD_SIZE - 1 of them.
  EXPECT_EQ(std::string(move), std::string(MOVE_WORD_SIZE - 1, 'e'));
}

TEST(SelfplayEngineText, ScoresOfInfoLines) {
  struct Case {
    const char* line;
    bool scored;
    bool mate;
    // Centipawns after "cp", or the signed number after "mate": "score mate -2" gives -2.
    int value;
    int depth;
  };
  // The depth may stand before or after the score. Once "pv" or "string" has come, the words that
  // follow no longer count as keys, and without the leading "info" nothing is read.
  const Case cases[] = {
      {"info depth 12 seldepth 20 score cp -35 nodes 1000 pv e2e4 e7e5", true, false, -35, 12},
      {"info score mate 3 depth 9", true, true, 3, 9},
      {"info depth 7 score mate -2", true, true, -2, 7},
      {"info depth 5 score cp 20 lowerbound", true, false, 20, 5},
      {"info depth 5 multipv 1 score cp 8", true, false, 8, 5},
      {"info depth 5 multipv 2 score cp 8", false, false, 0, 0},  // not the line played
      {"info string score cp 500", false, false, 0, 0},           // text, not a score
      {"info depth 5 pv e2e4 score cp 5", false, false, 0, 0},    // moves, not keys
      {"info depth 5 score cp 99999999999", false, false, 0, 0},  // out of range
      {"info depth 5 score cp", false, false, 0, 0},
      {"info depth 5 score", false, false, 0, 0},
      {"info nodes 100", false, false, 0, 0},
      {"score cp 5", false, false, 0, 0},
  };
  for (const Case& c : cases) {
    EngineScore s{false, false, 0, 0};
    EXPECT_EQ(ReadInfoScore(c.line, &s), c.scored) << c.line;
    // A refused line pins the return value alone; what it leaves in the score is not checked.
    if (!c.scored) continue;
    EXPECT_EQ(s.mate, c.mate) << c.line;
    EXPECT_EQ(s.value, c.value) << c.line;
    EXPECT_EQ(s.depth, c.depth) << c.line;
  }
}

// Pins the order and not the numbers: a shorter mate ranks above a longer one, and being mated
// later ranks above being mated sooner. Mate 0 means the side to move is already mated, so it
// belongs at the very bottom and not between the two signs.
TEST(SelfplayEngineText, MateScoresOrderAboveEveryCentipawnScore) {
  EngineScore mate_in_1{true, true, 1, 0}, mate_in_5{true, true, 5, 0}, mated_in_2{true, true, -2, 0},
      mated_now{true, true, 0, 0}, big{true, false, 30000, 0};
  EXPECT_GT(ScoreCentipawns(mate_in_1), ScoreCentipawns(mate_in_5));
  EXPECT_GT(ScoreCentipawns(mate_in_5), ScoreCentipawns(big));
  EXPECT_LT(ScoreCentipawns(mated_in_2), -ScoreCentipawns(big));
  EXPECT_LT(ScoreCentipawns(mated_now), ScoreCentipawns(mated_in_2));
}

TEST(SelfplayEngineText, IdName) {
  // Eight places hold seven characters and the terminating zero, so the name is cut from its
  // eighth character on.
  char name[8];
  EXPECT_TRUE(ReadIdName("id name Varnholt 5  ", name, sizeof name));
  EXPECT_STREQ(name, "Varnhol");  // cut to the room given
  EXPECT_FALSE(ReadIdName("id author someone", name, sizeof name));
}

TEST(SelfplayEngineText, OptionNames) {
  struct Case {
    const char* line;
    const char* name;  // nullptr: no option line
  };
  // A name may have several words: it runs up to "type", and runs of spaces inside it shrink to
  // one. With nothing between "name" and "type" there is no option.
  const Case cases[] = {
      {"option name Hash type spin default 16 min 1 max 16384", "Hash"},
      {"option  name   Clear   Hash type button", "Clear Hash"},
      {"option name UCI_Chess960 type check default false", "UCI_Chess960"},
      {"option name Long Option Name Here type string", "Long Option Nam"},  // cut to the room given
      {"option name type spin", nullptr},
      {"id name Hash", nullptr},
      {"info string option name Hash type spin", nullptr},
  };
  for (const Case& c : cases) {
    // Room for 15 characters and the terminating zero, which is where "Long Option Nam" stops.
    char name[16] = "?";
    EXPECT_EQ(ReadOptionName(c.line, name, sizeof name), c.name != nullptr) << c.line;
    if (c.name != nullptr) {
      EXPECT_STREQ(name, c.name) << c.line;
    }
  }
  // Letter case and extra spaces do not count, but the whole name must match: a mere beginning
  // such as "Thread" or "Hash" is a different option.
  EXPECT_TRUE(SameOptionName("threads", "Threads"));
  EXPECT_TRUE(SameOptionName(" clear  HASH", "Clear Hash"));
  EXPECT_FALSE(SameOptionName("Thread", "Threads"));
  EXPECT_FALSE(SameOptionName("Hash", "Hash Size"));
  EXPECT_FALSE(SameOptionName("", "Hash"));
}

TEST(SelfplayResults, PairLinesReadBack) {
  for (int e = 0; e < END_KINDS; ++e) {
    GameEnd end = static_cast<GameEnd>(e);
    // The result has to suit the end, because the parser refuses contradictions such as a drawn
    // checkmate. Black wins the decisive ends here, so the second game also differs from the first
    // in its result.
    GameResult result = EndIsDecisive(end) ? RESULT_BLACK_WINS : RESULT_DRAW;
    PairRecord r{17, 4, {RESULT_WHITE_WINS, result}, {END_CHECKMATE, end}};
    // Zeroed anew for each end, so values from the pass before cannot make the comparisons
    // succeed.
    PairRecord back{};
    ASSERT_TRUE(ParsePairLine(PairLine(r), &back)) << PairLine(r);
    EXPECT_EQ(back.pair, 17);
    EXPECT_EQ(back.opening, 4);
    EXPECT_EQ(back.result[1], result);
    EXPECT_EQ(back.end[1], end);
  }
  // The round trip would still hold if writer and reader changed together; this literal pins the
  // words themselves.
  EXPECT_EQ(PairLine(PairRecord{2, 9, {RESULT_WHITE_WINS, RESULT_DRAW}, {END_TIME, END_THREEFOLD}}),
            "pair 2 opening 9 1-0 time 1/2-1/2 threefold");
  const char* broken[] = {
      "pair 2 opening 9 1-0 time",                              // one game
      "pair 2 opening 9 1-0 time 1/2-1/2 threefold extra",      // more
      "pair -1 opening 9 1-0 time 1/2-1/2 threefold",
      "pair 2 opening 9 1/2-1/2 checkmate 1-0 time",            // a drawn mate
      "pair 2 opening 9 1-0 stalemate 1-0 time",                // a won stalemate
      "pair 2 opening 9 1-0 flag 1-0 time",
      "# config anything",
  };
  PairRecord r;
  for (const char* line : broken) EXPECT_FALSE(ParsePairLine(line, &r)) << line;
}

TEST(SelfplayResults, TotalsFromEngineOnesSide) {
  // Engine 1 has white in the first game of a pair and black in the second, so the same 1-0 is a
  // win in result[0] and a loss in result[1].
  MatchTotals t{};
  // Engine 1 wins with white, then loses with black on time: a 1-1 pair.
  AddPair(&t, PairRecord{0, 0, {RESULT_WHITE_WINS, RESULT_WHITE_WINS}, {END_CHECKMATE, END_TIME}});
  // Engine 1 draws with white, then wins with black as white plays illegally.
  AddPair(&t, PairRecord{1, 1, {RESULT_DRAW, RESULT_BLACK_WINS}, {END_FIFTY_MOVES, END_ILLEGAL}});
  // Engine 1 loses both: white crashes, then mated with black.
  AddPair(&t, PairRecord{2, 2, {RESULT_BLACK_WINS, RESULT_WHITE_WINS}, {END_CRASH, END_CHECKMATE}});
  EXPECT_EQ(t.wins, 2);
  EXPECT_EQ(t.draws, 1);
  EXPECT_EQ(t.losses, 3);
  // The index is twice engine 1's points in the pair. The three pairs bring 1, 1.5 and 0 points,
  // so places 2, 3 and 0 hold one pair each.
  const long pairs[PAIR_OUTCOMES] = {1, 0, 1, 1, 0};
  for (int i = 0; i < PAIR_OUTCOMES; ++i) EXPECT_EQ(t.pairs[i], pairs[i]) << i;
  // Ends are counted by game, not by pair: one mate comes from the first pair and one from the
  // third.
  EXPECT_EQ(t.ends[END_CHECKMATE], 2);
  // The first index is the engine that lost by the fault, 0 for engine 1. Here white won on time
  // in a second game, where engine 1 had black, so the fault is engine 1's.
  EXPECT_EQ(t.faults[0][END_TIME - FIRST_FAULT_END], 1);
  EXPECT_EQ(t.faults[1][END_ILLEGAL - FIRST_FAULT_END], 1);
  EXPECT_EQ(t.faults[0][END_CRASH - FIRST_FAULT_END], 1);
  EXPECT_EQ(t.faults[1][END_TIME - FIRST_FAULT_END], 0);
}

class SelfplayOpenings : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs before each test of the fixture, so the call has to stand being repeated within one
    // process.
    RefereeInit();
    // The process id keeps test processes that run side by side off each other's file. Tests
    // within one process share the path.
    path_ = (std::filesystem::temp_directory_path() / ("selfplay-openings-" + std::to_string(getpid()))).string();
  }
  // Runs even when an ASSERT leaves the test early, so the file does not stay behind.
  void TearDown() override { std::remove(path_.c_str()); }
  // Replaces what an earlier call wrote. The temporary stream closes at the end of the statement,
  // so the text is in the file before ReadOpenings opens it.
  void Write(const std::string& text) { std::ofstream(path_) << text; }
  std::string path_;
};

TEST_F(SelfplayOpenings, ReadsFenAndEpdLinesWithComments) {
  Write("# a set\n"
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\n"
        "\n"
        "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2 bm Nf3; id \"x\";\n"
        "4k3/8/8/8/8/8/8/R3K3 w - - bm Ra8+; # EPD\n");
  std::vector<std::string> openings;
  std::string error;
  ASSERT_TRUE(ReadOpenings(path_, &openings, &error)) << error;
  // Five lines give three openings: the comment and the blank line count for nothing.
  ASSERT_EQ(openings.size(), 3u);
  EXPECT_EQ(openings[0], "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  EXPECT_EQ(openings[1], "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2");
  // A position of four fields gets the counters "0 1", and its EPD operations are dropped. The
  // line before it had counters of its own and kept them.
  EXPECT_EQ(openings[2], "4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
}

TEST_F(SelfplayOpenings, NamesTheLineOfABadPosition) {
  // In the second line the rook on e1 checks the king on e8 although white is to move, so the text
  // is well formed but the position cannot be played.
  Write("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\n"
        "4k3/8/8/8/8/8/8/4R1K1 w - - 0 1\n");
  std::vector<std::string> openings;
  std::string error;
  EXPECT_FALSE(ReadOpenings(path_, &openings, &error));
  // Searching backwards from place 0 can match only at the very start, so this tests a prefix.
  // Lines are numbered from 1.
  EXPECT_EQ(error.rfind(path_ + ":2: ", 0), 0u) << error;
  Write("# nothing\n");
  // A file without a single position is an error, just as a missing file is.
  EXPECT_FALSE(ReadOpenings(path_, &openings, &error));
  EXPECT_FALSE(ReadOpenings(path_ + ".missing", &openings, &error));
}

TEST_F(SelfplayOpenings, Chess960OpeningsInBothCastlingNotations) {
  const std::string x_fen = "nrnkrbbq/pppppppp/8/8/8/8/PPPPPPPP/NRNKRBBQ w KQkq - 0 1";
  // Names the castling rooks by their files, b and e, where KQkq means the outermost rooks.
  const std::string shredder = "nrnkrbbq/pppppppp/8/8/8/8/PPPPPPPP/NRNKRBBQ w BEbe - 0 1";
  Write(x_fen + "\n" + shredder + "\n");
  std::vector<std::string> openings;
  std::string error;
  SetChess960Games(true);
  bool read = ReadOpenings(path_, &openings, &error);
  // Must come before the ASSERT, which returns from the test on failure and would leave Chess960
  // on for the tests that follow.
  SetChess960Games(false);
  ASSERT_TRUE(read) << error;
  // Each opening comes back in the notation it was written in; neither is turned into the other.
  EXPECT_EQ(openings, (std::vector<std::string>{x_fen, shredder}));
  // In standard chess the rook files are no castling field, and the error
  // says what would take it.
  EXPECT_FALSE(ReadOpenings(path_, &openings, &error));
  EXPECT_EQ(error.rfind(path_ + ":2: ", 0), 0u) << error;
  EXPECT_NE(error.find("UCI_Chess960=true"), std::string::npos) << error;
}

TEST(SelfplayOpeningOrder, InOrderOrShuffledFromTheFirst) {
  OpeningOrder plain{5, 3, false, 0};
  std::vector<int> got;
  for (int p = 0; p < 7; ++p) got.push_back(OpeningOfPair(plain, p));
  // Pair p gets opening (3 + p) % 5, so the order wraps from 4 to 0 and pair 5 is back at opening
  // 3.
  EXPECT_EQ(got, (std::vector<int>{3, 4, 0, 1, 2, 3, 4}));

  // A shuffle visits every opening once before any comes again, and a seed
  // always gives the same one.
  OpeningOrder shuffled{50, 0, true, 7};
  std::vector<int> first_round;
  for (int p = 0; p < 50; ++p) first_round.push_back(OpeningOfPair(shuffled, p));
  std::vector<int> sorted = first_round;
  std::sort(sorted.begin(), sorted.end());
  // Fifty sorted values that equal 0 to 49 mean that none is missing and none came twice.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(sorted[i], i);
  EXPECT_NE(first_round, sorted);
  // The second round begins with the same opening as the first.
  EXPECT_EQ(OpeningOfPair(shuffled, 50), first_round[0]);
  OpeningOrder other_seed{50, 0, true, 8};
  int differ = 0;
  // The comparison binds tighter than +=, so this adds 1 for each pair that gets a different
  // opening.
  for (int p = 0; p < 50; ++p) differ += OpeningOfPair(other_seed, p) != first_round[p];
  EXPECT_GT(differ, 0);
}

TEST(SelfplayPgn, TagsMovesAndEnd) {
  GameRecord game;
  game.fen = "4k3/8/8/8/8/8/8/R3K3 b - - 3 40";
  // The move number and side repeat what the FEN says; a record has to carry them in agreement, as
  // the move numbers expected below start from black's 40th.
  game.start_move_number = 40;
  game.start_side = BLACK;
  game.moves = {{"Kd7", "-3.10/12 0.250s"}, {"Ra7+", "+3.20/11 0.100s"}, {"Kc6", "-3.30/12 0.200s"}};
  game.result = RESULT_WHITE_WINS;
  game.end = END_TIME;
  game.end_text = "Box \"B\" loses on time";
  PgnHeader h{"Test", "here", "2024.01.02", 7, "Engine A", "Box \"B\"", "10+0.1"};
  std::string pgn = GamePgn(h, game);
  EXPECT_NE(pgn.find("[Round \"7\"]\n"), std::string::npos);
  // Quotes are escaped with a backslash inside a tag, but stay as they are in the closing comment
  // in braces.
  EXPECT_NE(pgn.find("[Black \"Box \\\"B\\\"\"]\n"), std::string::npos);
  EXPECT_NE(pgn.find("[Result \"1-0\"]\n"), std::string::npos);
  EXPECT_NE(pgn.find("[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/R3K3 b - - 3 40\"]\n"), std::string::npos);
  EXPECT_NE(pgn.find("[TimeControl \"10+0.1\"]\n"), std::string::npos);
  EXPECT_NE(pgn.find("[Termination \"Box \\\"B\\\" loses on time\"]\n"), std::string::npos);
  // Black moves first, hence "40...", and black's next move repeats its number because a comment
  // stands before it. The passage is 64 characters long and so fits on one line; the next comment
  // would bring it to 82, so a search reaching past Kc6 would run into a line break.
  EXPECT_NE(pgn.find("40... Kd7 {-3.10/12 0.250s} 41. Ra7+ {+3.20/11 0.100s} 41... Kc6"), std::string::npos)
      << pgn;
  EXPECT_NE(pgn.find("{Box \"B\" loses on time} 1-0\n"), std::string::npos) << pgn;
  size_t line_start = 0;
  // Measures each line without its newline.
  for (size_t end; (end = pgn.find('\n', line_start)) != std::string::npos; line_start = end + 1)
    EXPECT_LE(end - line_start, 79u);

  // No set-up tags for the start position.
  game.fen.clear();
  // The record still says black at move 40, which does not matter here because only the tags are
  // looked at.
  EXPECT_EQ(GamePgn(h, game).find("[FEN"), std::string::npos);
  EXPECT_EQ(GamePgn(h, game).find("[Variant"), std::string::npos);
  // But always for Chess960, whose readers need the rooks' squares.
  game.chess960 = true;
  // An empty FEN is written out as START_FEN here, and the single search string also pins the
  // order of the tags.
  EXPECT_NE(GamePgn(h, game).find("[Result \"1-0\"]\n[Variant \"Chess960\"]\n[SetUp \"1\"]\n[FEN \"" +
                                  std::string(START_FEN) + "\"]\n"),
            std::string::npos)
      << GamePgn(h, game);
  game.fen = "nrnkrbbq/pppppppp/8/8/8/8/PPPPPPPP/NRNKRBBQ w BEbe - 0 1";
  EXPECT_NE(GamePgn(h, game).find("[Variant \"Chess960\"]\n[SetUp \"1\"]\n[FEN \"" + game.fen + "\"]\n"),
            std::string::npos);
}

// The command line as the shell splits it.
bool ParseMatch(std::vector<std::string> words, MatchSettings* s, std::string* error) {
  // The pointers lead into `words`, which is taken by value so that the strings are writable and
  // live until the parser returns. No program name comes first: word 0 is already an option.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  return ParseMatchArgs(static_cast<int>(argv.size()), argv.data(), s, error);
}

TEST(SelfplayCommandLine, ReadsAMatch) {
  MatchSettings s;
  std::string error;
  ASSERT_TRUE(ParseMatch({"--engine1", "a/prog x", "--engine2", "b", "--dir1", "run", "--option1", "Hash=64",
                          "--option2", "Clear Hash", "--tc", "2.5+0.05", "--margin", "30", "--latency", "7",
                          "--first", "3", "--sprt", "-1.5", "4", "0.1", "0.2", "--sprt-stop", "--resume"},
                         &s, &error))
      << error;
  EXPECT_EQ(s.engines[0].command, "a/prog x");
  EXPECT_EQ(s.engines[0].dir, "run");
  EXPECT_EQ(s.engines[0].options, (std::vector<std::pair<std::string, std::string>>{{"Hash", "64"}}));
  // An option without "=" gets an empty value, as a button option needs.
  EXPECT_EQ(s.engines[1].options, (std::vector<std::pair<std::string, std::string>>{{"Clear Hash", ""}}));
  EXPECT_EQ(s.game.mode, CLOCK_TIME);
  // Seconds become milliseconds: 2.5 gives 2500 and the increment 0.05 gives 50.
  EXPECT_EQ(s.game.base_ms, 2500);
  EXPECT_EQ(s.game.increment_ms, 50);
  EXPECT_EQ(s.time_control, "2.5+0.05");
  EXPECT_EQ(s.game.margin_ms, 30);
  EXPECT_EQ(s.game.latency_ms, 7);
  // The command line counts openings from 1 and the settings from 0.
  EXPECT_EQ(s.first_opening, 2);
  EXPECT_TRUE(s.sprt.on && s.sprt_stop && s.resume);
  // The leading minus does not make the word an option: --sprt takes it as its first bound.
  EXPECT_DOUBLE_EQ(s.sprt.elo0, -1.5);
  EXPECT_DOUBLE_EQ(s.sprt.elo1, 4);
  EXPECT_DOUBLE_EQ(s.sprt.alpha, 0.1);
  EXPECT_DOUBLE_EQ(s.sprt.beta, 0.2);

  // Defaults, and a mode without a clock.
  ASSERT_TRUE(ParseMatch({"--engine1", "a", "--engine2", "b", "--nodes", "5000", "--sprt", "0", "5"}, &s, &error));
  EXPECT_EQ(s.game.mode, CLOCK_NODES);
  EXPECT_EQ(s.game.nodes, 5000);
  EXPECT_EQ(s.time_control, "-");
  EXPECT_DOUBLE_EQ(s.sprt.alpha, 0.05);
  EXPECT_EQ(s.games, 100);
  EXPECT_EQ(s.game.max_plies, 600);
  EXPECT_EQ(s.out_dir, "cache/selfplay");
}

TEST(SelfplayCommandLine, Chess960IsForBothEnginesOrNeither) {
  struct Case {
    std::vector<std::string> options;
    bool chess960;
    const char* error;  // the start of the error; nullptr when read
  };
  const Case cases[] = {
      {{}, false, nullptr},
      {{"--option1", "UCI_Chess960=true", "--option2", "uci_chess960=TRUE"}, true, nullptr},
      {{"--option1", "UCI_Chess960=false", "--option2", "UCI_Chess960=false"}, false, nullptr},
      // The last setting counts.
      {{"--option1", "UCI_Chess960=false", "--option1", "UCI_Chess960=true", "--option2", "UCI_Chess960=true"},
       true, nullptr},
      {{"--option1", "UCI_Chess960=true"}, false, "UCI_Chess960=true for engine 1 only"},
      {{"--option1", "UCI_Chess960=true", "--option2", "UCI_Chess960=false"}, false,
       "UCI_Chess960=true for engine 1 only"},
      {{"--option2", "UCI_Chess960=true"}, false, "UCI_Chess960=true for engine 2 only"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"--engine1", "a", "--engine2", "b"};
    words.insert(words.end(), c.options.begin(), c.options.end());
    MatchSettings s;
    std::string error;
    bool read = ParseMatch(words, &s, &error);
    EXPECT_EQ(read, c.error == nullptr) << error;
    if (read) {
      EXPECT_EQ(s.chess960, c.chess960);
    } else if (c.error != nullptr) {
      // A prefix test, so the rest of the message may change freely.
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
  }
}

TEST(SelfplayCommandLine, RefusesWhatItCannotRead) {
  const std::vector<std::string> engines = {"--engine1", "a", "--engine2", "b"};
  // Each row but the first is added to a complete command line, so the row itself causes the
  // refusal. Some fail on a single value, others on a combination: --sprt-stop without --sprt, or
  // --resume together with --fresh.
  const std::vector<std::vector<std::string>> refused = {
      {"--engine1", "a"},
      {"--tc", "10+"},
      {"--tc", "fast"},
      {"--tc", "0+1"},
      {"--nodes", "0"},
      {"--nodes", "12x"},
      {"--games"},
      {"--sprt", "5", "0"},
      {"--sprt", "0", "5", "0", "1"},
      {"--sprt-stop"},
      {"--resign-score", "500"},
      {"--option1", "=5"},
      {"--resume", "--fresh"},
      {"--colour", "white"},
  };
  for (const std::vector<std::string>& extra : refused) {
    // A row that starts with --engine1 is the whole command line, which leaves engine 2 unnamed.
    std::vector<std::string> words = extra[0] == "--engine1" ? extra : engines;
    if (extra[0] != "--engine1") words.insert(words.end(), extra.begin(), extra.end());
    MatchSettings s;
    std::string error;
    EXPECT_FALSE(ParseMatch(words, &s, &error)) << extra[0];
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
