// The PGN book compiler: what it records, how it reads PGN text, what it
// does with broken or cut-off input, and the console command around it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/makemove.h"
#include "board/notation.h"
#include "book/book.h"
#include "book/compiler.h"
#include "book_oracle.h"
#include "engine_setup.h"
#include "transcript.h"

namespace fs = std::filesystem;

namespace {

// The process id keeps parallel test runs apart and the counter keeps calls within one run apart.
// A folder left by an earlier process with the same id is emptied first, so a test starts with no
// stale book. The caller removes the folder.
fs::path ScratchFolder() {
  static int counter = 0;
  fs::path dir = fs::temp_directory_path() /
                 ("varnholt-book-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Binary mode writes the text byte for byte. The stream closes on return, so the file is complete
// before the caller hands its path on.
std::string WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return path.string();
}

struct Compilation {
  // Starts at -1, which is neither the 1 nor the 0 the tests expect from CompileBook.
  int result = -1;
  std::string output;
  std::vector<BookRecord> records;
  // The leading BOOK_HEADER_SIZE bytes of the book, shorter if the book is shorter.
  std::string header;
};

// Runs one whole compilation in its own folder and brings back all that tests look at. The book is
// read into memory before the folder goes, and the flush moves text still buffered by C stdio into
// the capture before the capture ends. A book that was not written should show up as missing
// header and records in the comparisons.
Compilation Compile(const std::string& pgn, int ply_limit) {
  fs::path dir = ScratchFolder();
  std::string input = WriteText(dir / "games.pgn", pgn);
  std::string book = (dir / "games.vbk").string();
  Compilation c;
  testing::internal::CaptureStdout();
  c.result = CompileBook(input.c_str(), book.c_str(), ply_limit);
  std::fflush(stdout);
  c.output = testing::internal::GetCapturedStdout();
  std::string bytes = ReadFile(book);
  c.header = bytes.substr(0, BOOK_HEADER_SIZE);
  c.records = ParseBookRecords(bytes);
  fs::remove_all(dir);
  return c;
}

// The numbers of the "Games parsed" lines, in order.
std::vector<int> ProgressCounts(const std::string& text) {
  static const std::string prefix = "Games parsed: ";
  std::vector<int> counts;
  std::istringstream in(text);
  // A line shorter than the prefix compares unequal, so the substr position is in range for the
  // lines that match. stoi stops at the first character after the digits, so text behind the
  // number does not matter.
  for (std::string l; std::getline(in, l);)
    if (l.compare(0, prefix.size(), prefix) == 0) counts.push_back(std::stoi(l.substr(prefix.size())));
  return counts;
}

// The progress numbers expected for n games, one line per game without gaps or repeats. For n = 0
// the list is empty, which demands that no progress line was printed.
std::vector<int> OneToN(int n) {
  std::vector<int> v;
  for (int i = 1; i <= n; ++i) v.push_back(i);
  return v;
}

// Counts only lines equal to `line` as a whole. A longer line that merely contains the text is not
// counted, unlike with a plain find.
int CountLines(const std::string& text, const std::string& line) {
  int n = 0;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (l == line) ++n;
  return n;
}

// Stops after "in " because what the program prints next is not compared. Callers therefore search
// for this text instead of comparing a whole line.
std::string FinalLine(int games) {
  return "Successfully parsed " + std::to_string(games) + " games in ";
}

}  // namespace

// Each case: PGN text, ply limit, the moves that must be recorded (per game,
// coordinate text) and the number of games the final line must count.
struct RecordCase {
  // Becomes the last part of the test's name through the lambda at the instantiation, so it must
  // be unique and hold only letters, digits and underscores.
  const char* name;
  const char* pgn;
  // The index of the last ply recorded, counted from 0: a limit of 2 keeps plies 0, 1 and 2.
  // Limits of 0 and below still keep the first move.
  int ply_limit;
  // One inner list per game that leaves records. An empty outer list means that the book holds a
  // header and no records.
  std::vector<std::vector<std::string>> games;
  int games_counted;
};

// GoogleTest finds this by argument-dependent lookup when it describes a parameter. Without it, a
// failure would show the raw bytes of the struct.
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class RecordedMoves : public testing::TestWithParam<RecordCase> {};

// The expected records are worked out after the compilation has ended, since both replay moves on
// the engine's one global board. Comparing keys as well as moves shows that each move was recorded
// with the position before it, not after it. The output must count the games one by one, and the
// total must agree with the last count.
TEST_P(RecordedMoves, RecordsTheExpectedPliesWithTheirKeys) {
  InitEngineForTests();
  const RecordCase& rc = GetParam();
  Compilation c = Compile(rc.pgn, rc.ply_limit);
  EXPECT_EQ(c.result, 1);
  EXPECT_EQ(c.header, "[Book IO Version: 3.00]");
  EXPECT_EQ(c.records, ExpectedRecords(rc.games)) << c.output;
  EXPECT_EQ(ProgressCounts(c.output), OneToN(rc.games_counted)) << c.output;
  EXPECT_NE(c.output.find(FinalLine(rc.games_counted)), std::string::npos) << c.output;
  EXPECT_EQ(c.output.find("Assertion failed"), std::string::npos) << c.output;
}

// Six plies, shared by the limit cases and by several tests further down. The tag line matters:
// text without a bracket yields no game.
static const char RUY_LOPEZ[] = "[Event \"a\"]\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 1-0\n";
static const std::vector<std::string> RUY_LOPEZ_MOVES = {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6"};

// Expected moves are in coordinate text, so castling is the king's own step (O-O-O by White is
// e1c1), en passant names the square behind the captured pawn (exd6 is e5d6), and a promotion adds
// a letter (bxa8=N is b7a8n). In the "x" game, Nbd7 needs its file letter because the knights on
// b8 and f6 both reach d7. In CommentEndsTheGame, Nc6 stands after the comment and so leaves no
// record, yet the game still counts.
INSTANTIATE_TEST_SUITE_P(
    Compiler, RecordedMoves,
    testing::Values(
        RecordCase{"WholeGameUnderTheLimit", RUY_LOPEZ, 10, {RUY_LOPEZ_MOVES}, 1},
        RecordCase{"LimitTwoKeepsThreePlies", RUY_LOPEZ, 2, {{"e2e4", "e7e5", "g1f3"}}, 1},
        RecordCase{"LimitZeroKeepsTheFirstMove", RUY_LOPEZ, 0, {{"e2e4"}}, 1},
        RecordCase{"NegativeLimitKeepsTheFirstMove", RUY_LOPEZ, -7, {{"e2e4"}}, 1},
        RecordCase{"CommentEndsTheGame", "[E \"c\"]\n1. e4 e5 2. Nf3 {a comment} Nc6 1-0\n", 10,
                   {{"e2e4", "e7e5", "g1f3"}}, 1},
        // Ne7 names no origin: the knight on c6 comes first but is pinned, so
        // the one on g8 moves.
        RecordCase{"PinnedRivalIsPassedOver",
                   "[E \"p\"]\n1. e4 e5 2. Nf3 d6 3. Bb5+ Nc6 4. O-O Ne7 5. d4 *\n", 20,
                   {{"e2e4", "e7e5", "g1f3", "d7d6", "f1b5", "b8c6", "e1g1", "g8e7", "d2d4"}}, 1},
        RecordCase{"BlackMoveNumbers", "[E \"n\"]\n1. e4 1... e5 2. Nf3 2... Nc6 0-1\n", 10,
                   {{"e2e4", "e7e5", "g1f3", "b8c6"}}, 1},
        RecordCase{"IdenticalGamesRecordEverythingTwice",
                   "[Event \"a\"]\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 1-0\n\n"
                   "[Event \"a\"]\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 1-0\n",
                   10, {RUY_LOPEZ_MOVES, RUY_LOPEZ_MOVES}, 2},
        RecordCase{"EveryResultEndsItsGame",
                   "[R \"1\"]\n1. c4 c5 1/2-1/2\n[R \"2\"]\n1. Nf3 0-1\n[R \"3\"]\n1. g3 d5 1-0\n", 10,
                   {{"c2c4", "c7c5"}, {"g1f3"}, {"g2g3", "d7d5"}}, 3},
        RecordCase{"UnfinishedMarkAfterWhiteEndsTheGame",
                   "[E \"a\"]\n1. e4 e5 2. Nf3 *\n\n[E \"b\"]\n1. d4 d5 *\n", 10,
                   {{"e2e4", "e7e5", "g1f3"}, {"d2d4", "d7d5"}}, 2},
        RecordCase{"UnfinishedMarkAfterBlackEndsTheGame",
                   "[E \"a\"]\n1. e4 e5 *\n[E \"b\"]\n1. d4 Nf6 2. c4 e6 *\n", 10,
                   {{"e2e4", "e7e5"}, {"d2d4", "g8f6", "c2c4", "e7e6"}}, 2},
        RecordCase{"CastlingBothWays",
                   "[E \"c\"]\n1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. O-O Nf6 5. d3 O-O *\n"
                   "[E \"q\"]\n1. d4 d5 2. Nc3 Nc6 3. Bf4 Bf5 4. Qd2 Qd7 5. O-O-O O-O-O *\n",
                   20,
                   {{"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5", "e1g1", "g8f6", "d2d3", "e8g8"},
                    {"d2d4", "d7d5", "b1c3", "b8c6", "c1f4", "c8f5", "d1d2", "d8d7", "e1c1", "e8c8"}},
                   2},
        RecordCase{"EnPassantAndPromotions",
                   "[E \"ep\"]\n1. e4 Nf6 2. e5 d5 3. exd6 e6 *\n"
                   "[E \"x\"]\n1. e4 d5 2. exd5 c6 3. dxc6 Nf6 4. cxb7 Nbd7 5. bxa8=N *\n"
                   "[E \"step\"]\n1. h4 g5 2. hxg5 Nf6 3. g6 e6 4. g7 Be7 5. g8=Q+ Bf8 *\n",
                   20,
                   {{"e2e4", "g8f6", "e4e5", "d7d5", "e5d6", "e7e6"},
                    {"e2e4", "d7d5", "e4d5", "c7c6", "d5c6", "g8f6", "c6b7", "b8d7", "b7a8n"},
                    {"h2h4", "g7g5", "h4g5", "g8f6", "g5g6", "e7e6", "g6g7", "f8e7", "g7g8q", "e7f8"}},
                   3},
        RecordCase{"NoGameWithoutABracket", "1. e4 e5 2. Nf3 Nc6 1-0\n", 10, {}, 0},
        RecordCase{"EmptyFile", "", 10, {}, 0},
        RecordCase{"InputEndsInsideATag", "[Event \"a\"]\n1. e4 e5 *\n[Event \"cut", 10,
                   {{"e2e4", "e7e5"}}, 1},
        RecordCase{"InputEndsInsideAComment", "[E \"a\"]\n1. e4 e5 *\n[E \"b\"]\n{ a comment never closed",
                   10, {{"e2e4", "e7e5"}}, 1},
        RecordCase{"InputEndsAfterTheLastMoveWithoutANewline", "[E \"a\"]\n1. e4 e5 2. Nf3", 10,
                   {{"e2e4", "e7e5", "g1f3"}}, 1},
        RecordCase{"InputEndsAfterAMoveNumber", "[E \"a\"]\n1. e4 e5 2.", 10, {{"e2e4", "e7e5"}}, 1}),
    [](const testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// Games whose text the compiler cannot replay: the failed check is reported,
// the records made before it stay, and the next game is read as usual.
struct BrokenCase {
  const char* name;
  // A std::string because one case builds its text at run time, with a token of more than 100000
  // characters.
  std::string pgn;
  // Only what was recorded before the failure, plus the games that follow. A game that fails on
  // its first move has no list here, so this can be shorter than games_counted.
  std::vector<std::vector<std::string>> games;
  int games_counted;
  // The text of the condition as the program prints it between "Assertion failed: " and the module
  // name.
  const char* failed_check;
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenGames : public testing::TestWithParam<BrokenCase> {};

// The failure must be reported exactly once, so the rest of the broken game may not set off
// further reports. In UnreadableMove no knight can reach d4 on move 2: e2e4 and e7e5 stay, Nc6 is
// dropped with the rest of that game, and the second game adds d2d4 and d7d5. The broken game is
// still counted, which makes the total 2.
TEST_P(BrokenGames, AreReportedAndSkipped) {
  InitEngineForTests();
  const BrokenCase& bc = GetParam();
  Compilation c = Compile(bc.pgn, 20);
  EXPECT_EQ(c.result, 1);
  EXPECT_EQ(c.records, ExpectedRecords(bc.games)) << c.output;
  EXPECT_EQ(CountLines(c.output, std::string("Assertion failed: ") + bc.failed_check + ", module fileio"), 1)
      << c.output;
  EXPECT_EQ(ProgressCounts(c.output), OneToN(bc.games_counted)) << c.output;
  EXPECT_NE(c.output.find(FinalLine(bc.games_counted)), std::string::npos) << c.output;
}

// AnnotatedMove fails on its very first token, "e4!", so that game adds no record and only c2c4
// remains. InputEndsInsideAMove stops at "Nf", which names no full square, and with no later game
// the count stays at 1.
INSTANTIATE_TEST_SUITE_P(
    Compiler, BrokenGames,
    testing::Values(
        BrokenCase{"UnreadableMove",
                   "[E \"a\"]\n1. e4 e5 2. Nd4 Nc6 *\n[E \"b\"]\n1. d4 d5 *\n",
                   {{"e2e4", "e7e5"}, {"d2d4", "d7d5"}}, 2, "curmove.id != 0"},
        BrokenCase{"AnnotatedMove", "[E \"a\"]\n1. e4! e5 *\n[E \"b\"]\n1. c4 *\n", {{"c2c4"}}, 2,
                   "curmove.id != 0"},
        BrokenCase{"TokenOneCharacterTooLong",
                   "[E \"a\"]\n1. e4 e5 2. Nf3+!!!! Nc6 *\n[E \"b\"]\n1. e4 c5 *\n",
                   {{"e2e4", "e7e5"}, {"e2e4", "c7c5"}}, 2, "curmove.id != 0"},
        BrokenCase{"HugeToken",
                   "[E \"a\"]\n1. e4 e5 2. Nf3" + std::string(100000, 'x') + " Nc6 *\n[E \"b\"]\n1. f4 *\n",
                   {{"e2e4", "e7e5"}, {"f2f4"}}, 2, "curmove.id != 0"},
        BrokenCase{"InputEndsInsideAMove", "[E \"a\"]\n1. e4 e5 2. Nf", {{"e2e4", "e7e5"}}, 1,
                   "curmove.id != 0"}),
    [](const testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

TEST(Compiler, GameLongerThanTheUndoStackIsCutAtItsDepth) {
  InitEngineForTests();
  // More plies of knights going out and back than the undo stack holds,
  // then a second game.
  std::string pgn = "[E \"long\"]\n";
  // Four plies bring both knights home, so the round can be repeated for as long as needed with
  // legal moves only.
  std::vector<std::string> shuffle = {"g1f3", "g8f6", "f3g1", "f6g8"};
  std::vector<std::string> long_game;
  // Four plies a round give at least UNDO_STACK_SIZE + 37 plies: the extra ten rounds add 40, and
  // the integer division loses at most 3.
  for (int i = 0; i < UNDO_STACK_SIZE / 4 + 10; ++i) {
    // Each round spans two full moves, so round 0 is numbered 1 and 2, round 1 is numbered 3 and
    // 4.
    pgn += std::to_string(2 * i + 1) + ". Nf3 Nf6 " + std::to_string(2 * i + 2) + ". Ng1 Ng8 ";
    long_game.insert(long_game.end(), shuffle.begin(), shuffle.end());
  }
  pgn += "*\n[E \"next\"]\n1. e4 e5 *\n";
  // Leaves exactly as many plies as the undo stack holds, which is what the book should keep of
  // this game.
  long_game.resize(UNDO_STACK_SIZE);
  // The ply limit is twice the stack size, so it cannot be what cuts the long game.
  Compilation c = Compile(pgn, 2 * UNDO_STACK_SIZE);
  EXPECT_EQ(c.result, 1);
  // The second game must appear in full, which shows that the unread rest of the long game was
  // skipped and that its moves were taken back.
  EXPECT_EQ(c.records, ExpectedRecords({long_game, {"e2e4", "e7e5"}})) << c.output;
  EXPECT_NE(c.output.find(FinalLine(2)), std::string::npos) << c.output;
  EXPECT_EQ(c.output.find("Assertion failed"), std::string::npos);
}

// The compiler replays games on the global board the engine plays on, so key, ply count and side
// to move must all be back at the start when it returns.
TEST(Compiler, LeavesTheInitialPosition) {
  InitEngineForTests();
  uint64_t initial = board_key;
  Compilation c = Compile(RUY_LOPEZ, 10);
  EXPECT_EQ(board_key, initial);
  EXPECT_EQ(hply, 0);
  EXPECT_EQ(side, WHITE);
}

TEST(Compiler, WorksAfterASetUpPosition) {
  // The bench position counts 20 earlier plies that have no undo records; a
  // new game must still be able to take its moves back.
  InitEngineForTests();
  LoadBenchPosition();
  // Only the compilation meets the bench position. ExpectedRecords begins each game with
  // NewGame(0), so its result does not depend on what was loaded before.
  Compilation c = Compile(RUY_LOPEZ, 10);
  EXPECT_EQ(c.records, ExpectedRecords({RUY_LOPEZ_MOVES})) << c.output;
}

TEST(Compiler, FilesThatCannotBeUsedFailTheCompilation) {
  InitEngineForTests();
  fs::path dir = ScratchFolder();
  std::string pgn = WriteText(dir / "games.pgn", RUY_LOPEZ);
  std::string book = (dir / "book.vbk").string();
  std::string missing_folder = (dir / "no-such-folder" / "book.vbk").string();

  testing::internal::CaptureStdout();
  // This call has to come first: the next line checks that no book exists, and later calls use the
  // same book path.
  EXPECT_EQ(CompileBook((dir / "missing.pgn").c_str(), book.c_str(), 10), 0);
  EXPECT_FALSE(fs::exists(book)) << "no book is written without input";
  EXPECT_EQ(CompileBook(pgn.c_str(), missing_folder.c_str(), 10), 0);
  // A folder opens like a file but cannot be read.
  EXPECT_EQ(CompileBook(dir.c_str(), book.c_str(), 10), 0);
  // A device that refuses every write: the book is not whole, so no success.
  if (fs::exists("/dev/full")) {
    // Writes to this device fail for lack of space. A buffered stream may not notice before it is
    // flushed or closed, so success can only be reported after that.
    EXPECT_EQ(CompileBook(pgn.c_str(), "/dev/full", 10), 0);
  }
  // One capture spans all the calls above, so a success message from any of them fails the check.
  std::string output = testing::internal::GetCapturedStdout();
  EXPECT_EQ(output.find("Successfully parsed"), std::string::npos) << output;
  fs::remove_all(dir);
}

struct EndCase {
  const char* text;  // what follows the read position
  // The value GameEndsHere must return: 1 when only white space, a result, a comment or the end of
  // input follows, 0 when the game goes on.
  int ends;
};

TEST(Compiler, GameEndsHereLooksAheadWithoutMoving) {
  InitEngineForTests();
  // The cases for 0 include near misses: " 10. e4" begins like 1-0, " 1/2-1/3 " differs from a
  // draw in its last digit, and " 1/2" is a draw cut off halfway. White space alone up to the end
  // of input counts as an end.
  const EndCase cases[] = {
      {"", 1},           {" \n", 1},         {"   \r\n \n  ", 1}, {" 1-0\n", 1},
      {"\n0-1 ", 1},     {" 1/2-1/2\n", 1},  {" {comment}", 1},   {" *\n", 1},
      {"*", 1},          {" 2. Nf3 Nc6", 0}, {" Nc6 2. d4", 0},   {" 1/2-1/3 ", 0},
      {" 1-1 ", 0},      {" 10. e4", 0},     {"\te4 e5", 0},      {" 1/2", 0},
  };
  fs::path dir = ScratchFolder();
  for (const EndCase& ec : cases) {
    // A prefix to read past first, so the position looked from is not 0.
    std::string path = WriteText(dir / "t.pgn", std::string("1. e4") + ec.text);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Exactly the length of "1. e4", so the next unread byte is the first one of ec.text.
    char skipped[5];
    ASSERT_EQ(std::fread(skipped, 1, 5, f), 5u);
    EXPECT_EQ(GameEndsHere(f), ec.ends) << "text after e4: [" << ec.text << "]";
    // The look ahead must put the read position back, or the reader would lose the text it had
    // examined.
    EXPECT_EQ(std::ftell(f), 5) << ec.text;
    int next = std::fgetc(f);
    // fgetc returns the byte as an unsigned char, hence the cast. For the empty text, ec.text[0]
    // is the terminating zero, and the end of the file is expected instead.
    EXPECT_EQ(next, ec.text[0] ? static_cast<unsigned char>(ec.text[0]) : EOF) << ec.text;
    std::fclose(f);
  }
  fs::remove_all(dir);
}

TEST(Compiler, CoordinateToMoveTestsWithoutChangingThePosition) {
  InitEngineForTests();
  // White's knight on c3 is pinned by the bishop on b4.
  LoadFenText("rnbqk1nr/pppp1ppp/8/4p3/1b1P4/2N5/PPP1PPPP/R1BQKBNR w KQkq - 2 3\n");
  uint64_t key = board_key;
  Move knight = CoordinateToMove("g1f3");
  ASSERT_NE(knight.id, 0u);
  // Squares count from a1 = 0 along the ranks: g1 is 6, and f3 is 2 * 8 + 5 = 21.
  EXPECT_EQ(knight.from, 6);
  EXPECT_EQ(knight.to, 21);
  // The knight could jump to e4, but that opens the line b4-c3-d2-e1 to White's king, as d2 is
  // empty.
  EXPECT_EQ(CoordinateToMove("c3e4").id, 0u) << "a pinned piece's move is refused";
  EXPECT_EQ(CoordinateToMove("e2e5").id, 0u) << "no such generated move";
  EXPECT_EQ(CoordinateToMove("").id, 0u);
  // Key and ply count together show that nothing tried above was left on the board.
  EXPECT_EQ(board_key, key);
  EXPECT_EQ(hply, 2);
}

// The console command: its prompts, a successful compilation, and the
// answers that compile nothing.
TEST(MakeBookCommand, PromptsCompilesAndReports) {
  // The second command names a file that is not there. The program has to report that and go on to
  // read "exit".
  RunResult r = RunProgram("makebookpgn games.pgn games.vbk 10\nmakebookpgn missing.pgn x.vbk 10\nexit\n",
                           {{"games.pgn", std::string(RUY_LOPEZ) + "[E \"b\"]\n1. d4 d5 *\n"}});
  EXPECT_EQ(r.exit_code, 0);
  ExpectGolden("makebookpgn_console", r.output);
}

TEST(MakeBookCommand, AnswersThatAreNoNumberOrMissingCompileNothing) {
  // "ten" answers the ply prompt: it is not run as a command afterwards.
  RunResult r = RunProgram("makebookpgn games.pgn games.vbk ten\nd\nmakebookpgn games.pgn\n",
                           {{"games.pgn", RUY_LOPEZ}});
  // The input ends in the middle of the second makebookpgn, without an "exit". The program must
  // still finish normally.
  EXPECT_EQ(r.exit_code, 0);
  ExpectGolden("makebookpgn_bad_answers", r.output);
}

TEST(MakeBookCommand, ReadsThePlyLimitAsCDoes) {
  // 0x2 is hexadecimal 2 and 010 octal 8: three plies, then nine.
  fs::path dir = ScratchFolder();
  // Both books get full paths outside the program's own run folder, so they can be read after the
  // run.
  std::string first = (dir / "hex.vbk").string();
  std::string second = (dir / "oct.vbk").string();
  // Twelve plies, more than either limit allows, so the record counts depend on the limits alone.
  std::string pgn = "[E \"a\"]\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 *\n";
  RunResult r = RunProgram("makebookpgn games.pgn " + first + " 0x2\nmakebookpgn games.pgn " + second +
                               " 010\nexit\n",
                           {{"games.pgn", pgn}});
  EXPECT_EQ(r.exit_code, 0);
  // Read as decimal, 0x2 would stop at the 0 and give one record, and 010 would mean 10 and give
  // eleven.
  EXPECT_EQ(ParseBookRecords(ReadFile(first)).size(), 3u) << r.output;
  EXPECT_EQ(ParseBookRecords(ReadFile(second)).size(), 9u) << r.output;
  fs::remove_all(dir);
}

TEST(MakeBookCommand, BookCompiledByTheProgramIsPlayedFromAtStartUp) {
  // The book is written outside the program's temporary folder so that the
  // second run can start with it.
  fs::path dir = ScratchFolder();
  std::string book = (dir / "made.vbk").string();
  // Three games of four plies make twelve records. All three start with e2e4, and the two that
  // answer e7e5 both continue with g1f3, so whichever record is drawn, the move is the same.
  std::string pgn =
      "[E \"a\"]\n1. e4 e5 2. Nf3 Nc6 *\n[E \"b\"]\n1. e4 c5 2. Nf3 d6 *\n[E \"c\"]\n1. e4 e5 2. Nf3 Nf6 *\n";
  RunResult made = RunProgram("makebookpgn games.pgn " + book + " 20\nexit\n", {{"games.pgn", pgn}});
  // Asserted, because without a finished book the second run would have nothing to play from.
  ASSERT_NE(made.output.find("Finished!"), std::string::npos) << made.output;
  ASSERT_EQ(ParseBookRecords(ReadFile(book)).size(), 12u);

  // The computer plays White from the book: e2e4 (three records), then after
  // e7e5 the knight (two records of Nf3 there).
  RunResult played = RunProgram("on\ne7e5\nexit\n", {{"varnholt_5_00.ini", "#OPENING_BOOK_FILENAME made.vbk\n"},
                                                     {"made.vbk", ReadFile(book)}});
  EXPECT_EQ(played.exit_code, 0);
  ExpectGolden("book_made_then_played", played.output);
  fs::remove_all(dir);
}
