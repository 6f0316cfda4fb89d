// Chess960: the start positions by number, the castling rules, FEN in
// X-FEN and Shredder-FEN, perft against published counts, and the game
// through UCI, xboard and the console.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/board.h"
#include "board/chess960.h"
#include "board/fencheck.h"
#include "board/keys.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "search/newgame.h"
#include "engine_setup.h"
#include "position_helpers.h"
#include "text_scan.h"
#include "transcript.h"

namespace {

#ifdef VARNHOLT_DEEP_PERFT
constexpr bool kDeep = true;
#else
constexpr bool kDeep = false;
#endif

const std::string SHIPPED_BOOK = std::string(VARNHOLT_SOURCE_DIR) + "/run/varnholt.vbk";

void SetUp960(const char* fen) {
  chess960 = 1;
  SetUpFEN(fen, 1);
}

std::string Fen() {
  char fen[FEN_TEXT_SIZE];
  PositionToFen(fen);
  return fen;
}

std::string BackRankText(int number) {
  int8_t rank[8];
  Chess960BackRank(number, rank);
  std::string text;
  for (int8_t piece : rank) text += piece_char[piece];
  return text;
}

// The generated castle of the side to move from `from` onto `to`.
Move GeneratedCastle(const char* from, const char* to) {
  ply = 0;
  GenerateMoves();
  for (int i = ply_first[0]; i < ply_end[0]; ++i) {
    Move m = move_list[i].move;
    if ((m.bits & MOVE_CASTLE) && m.from == Sq(from) && m.to == Sq(to)) return m;
  }
  return NO_MOVE;
}

char PieceAt(const char* square) {
  const BoardSquare& s = board[Sq(square)];
  char letter = piece_char[s.piece];
  return s.color == BLACK ? static_cast<char>(letter + 32) : letter;
}

std::vector<unsigned long long> NodesLines(const std::string& output) {
  std::vector<unsigned long long> nodes;
  for (const std::string& count : DigitsBetween(output, "\nNodes: ", "\n")) nodes.push_back(std::stoull(count));
  return nodes;
}

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

}  // namespace

TEST(Chess960, StartPositionsByNumber) {
  EXPECT_EQ(BackRankText(0), "BBQNNRKR");
  EXPECT_EQ(BackRankText(1), "BQNBNRKR");
  EXPECT_EQ(BackRankText(4), "QBBNNRKR");
  EXPECT_EQ(BackRankText(CHESS960_STANDARD_NUMBER), "RNBQKBNR");
  EXPECT_EQ(BackRankText(959), "RKRNNQBB");
  // Every number gives its own arrangement, each a legal 960 start:
  // bishops on squares of both colours, the king between the rooks.
  std::set<std::string> seen;
  for (int n = 0; n < CHESS960_POSITIONS; ++n) {
    std::string rank = BackRankText(n);
    seen.insert(rank);
    size_t b1 = rank.find('B'), b2 = rank.rfind('B');
    size_t r1 = rank.find('R'), r2 = rank.rfind('R'), k = rank.find('K');
    EXPECT_NE(b1 % 2, b2 % 2) << n << " " << rank;
    EXPECT_TRUE(r1 < k && k < r2) << n << " " << rank;
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(CHESS960_POSITIONS));
}

TEST(Chess960, TheNormalStartIsNumber518WithTheSameKey) {
  InitEngineForTests();
  uint64_t standard_key = board_key;
  chess960 = 1;
  ASSERT_EQ(SetUpChess960Start(CHESS960_STANDARD_NUMBER, 1), 1);
  EXPECT_EQ(board_key, standard_key);
  EXPECT_EQ(Fen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  ASSERT_EQ(SetUpChess960Start(959, 1), 1);
  EXPECT_EQ(Fen(), "rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w KQkq - 0 1");
  EXPECT_EQ(SetUpChess960Start(CHESS960_POSITIONS, 1), 0);
  EXPECT_EQ(SetUpChess960Start(-1, 1), 0);
}

// Written in X-FEN: KQkq for the outermost rook, the rook's file where another
// rook of the side stands farther out; both forms read back to the same.
TEST(Chess960, FenRightsReadBothFormsAndWriteXFen) {
  InitEngineForTests();
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 1",
       "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 1"},
      {"rkr5/8/8/8/8/8/8/RKR5 w KQkq - 0 1", "rkr5/8/8/8/8/8/8/RKR5 w KQkq - 0 1"},
      {"4k3/8/8/8/8/8/8/2KR3R w D - 0 1", "4k3/8/8/8/8/8/8/2KR3R w D - 0 1"},
      {"4k3/8/8/8/8/8/8/2KR3R w K - 0 1", "4k3/8/8/8/8/8/8/2KR3R w K - 0 1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b HAha - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1"},
      {"2r1kr2/8/8/8/8/8/8/R3K2R w KQfc - 0 1", "2r1kr2/8/8/8/8/8/8/R3K2R w KQkq - 0 1"},
      // Rights whose rook is not there are dropped.
      {"4k3/8/8/8/8/8/8/4K2R w KQg - 0 1", "4k3/8/8/8/8/8/8/4K2R w K - 0 1"},
  };
  for (const Case& c : cases) {
    SetUp960(c.in);
    EXPECT_EQ(Fen(), c.out) << c.in;
    uint64_t key = board_key;
    SetUp960(Fen().c_str());
    EXPECT_EQ(board_key, key) << c.in;
  }
  // The standard reader still knows only KQkq.
  chess960 = 0;
  SetUpFEN("r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", 1);
  EXPECT_EQ(Fen(), "r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1");
  SetUpFEN("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 1);
  EXPECT_EQ(Fen(), "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
}

TEST(Chess960, FenCheckerTakesRookFilesOnlyIn960) {
  struct Case {
    const char* fen;
    bool sound_in_960;
  };
  const Case cases[] = {
      {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", true},
      {"4k3/8/8/8/8/8/8/2KR3R w DK - 0 1", false},   // two rights on the king side
      {"4k3/8/8/8/8/8/8/2KR3R w E - 0 1", false},    // no rook on e1
      {"4k3/8/8/8/8/8/8/2KR3R w C - 0 1", false},    // the king's own file
      {"4k3/8/8/8/8/8/8/2KR3R w DD - 0 1", false},   // a repeated letter
      {"4k3/8/8/8/8/8/8/2KR3R w Dx - 0 1", false},   // no right
      {"4k3/4K3/8/8/8/8/8/7R w H - 0 1", false},     // the king is not on its rank
      {"4k3/8/8/8/8/8/8/2KR3R w KQkq - 0 1", true},  // X-FEN: dropped at set-up
  };
  for (const Case& c : cases) {
    chess960 = 1;
    EXPECT_EQ(FenProblem(c.fen) == nullptr, c.sound_in_960) << c.fen << ": " << FenProblem(c.fen);
    chess960 = 0;
    if (c.sound_in_960 && std::string(c.fen).find("KQkq") == std::string::npos) {
      EXPECT_STREQ(FenProblem(c.fen), "the castling field is not '-' or letters of KQkq") << c.fen;
    }
  }
}

// Each castle as the king onto its own rook: whether make takes it (and the
// count without making agrees), and where king and rook then stand.
TEST(Chess960, CastlingRules) {
  InitEngineForTests();
  struct Case {
    const char* name;
    const char* fen;
    const char* from;
    const char* to;
    bool legal;
    const char* king_to;
    const char* rook_to;
  };
  const Case cases[] = {
      {"king on g1 does not move", "4k3/8/8/8/8/8/8/6KR w H - 0 1", "g1", "h1", true, "g1", "f1"},
      {"rook on f1 does not move", "4k3/8/8/8/8/8/8/4KR2 w F - 0 1", "e1", "f1", true, "g1", "f1"},
      {"king and rook swap", "4k3/8/8/8/8/8/8/2RK4 w C - 0 1", "d1", "c1", true, "c1", "d1"},
      {"queen side from b1", "4k3/8/8/8/8/8/8/RK6 w A - 0 1", "b1", "a1", true, "c1", "d1"},
      {"the other rook on h1 is passed by", "4k3/8/8/8/8/8/8/2KR3R w D - 0 1", "c1", "d1", true, "g1", "f1"},
      {"the b-file may be attacked", "1r2k3/8/8/8/8/8/8/R3K3 w A - 0 1", "e1", "a1", true, "c1", "d1"},
      {"the rook may land attacked", "3rk3/8/8/8/8/8/8/RK6 w A - 0 1", "b1", "a1", true, "c1", "d1"},
      {"black, the king stays on c8", "r1k3r1/8/8/8/8/8/8/1RK3R1 b GBga - 0 1", "c8", "a8", true, "c8", "d8"},
      {"the rook's own square attacked on the king's path", "1rkr4/8/8/8/8/8/8/1RKR4 b DBdb - 0 1", "c8", "d8",
       false, nullptr, nullptr},
      {"the other rook on the rook's end square", "1rkr4/8/8/8/8/8/8/1RKR4 b DBdb - 0 1", "c8", "b8", false,
       nullptr, nullptr},
      {"the other rook stands on the rook's square", "4k3/8/8/8/8/8/8/5RKR w H - 0 1", "g1", "h1", false,
       nullptr, nullptr},
      {"a piece on the king's path", "4k3/8/8/8/8/8/8/1K3N1R w H - 0 1", "b1", "h1", false, nullptr, nullptr},
      {"the king's path attacked", "4k3/8/8/8/8/8/5r2/1K5R w H - 0 1", "b1", "h1", false, nullptr, nullptr},
      {"the king's end square attacked", "4k1r1/8/8/8/8/8/8/4K2R w K - 0 1", "e1", "h1", false, nullptr,
       nullptr},
      {"in check", "3rk2r/8/8/8/8/8/3b4/R3KR2 w KQk - 0 1", "e1", "f1", false, nullptr, nullptr},
      {"the rook shields the king's rank", "4k3/8/8/8/8/8/8/qR2K3 w B - 0 1", "e1", "b1", false, nullptr,
       nullptr},
  };
  for (const Case& c : cases) {
    SetUp960(c.fen);
    Move move = GeneratedCastle(c.from, c.to);
    ASSERT_NE(move.id, 0u) << c.name;
    Snapshot before = TakeSnapshot();
    uint64_t change = MoveKeyChange(move);
    EXPECT_EQ(IsLegalWithoutMaking(move), c.legal ? 1 : 0) << c.name;
    EXPECT_TRUE(MatchesSnapshot(before)) << c.name;
    ASSERT_EQ(MakeMove(move), c.legal ? 1 : 0) << c.name;
    if (!c.legal) {
      EXPECT_TRUE(MatchesSnapshot(before)) << c.name;
      continue;
    }
    EXPECT_EQ(PieceAt(c.king_to), side == WHITE ? 'k' : 'K') << c.name;
    EXPECT_EQ(PieceAt(c.rook_to), side == WHITE ? 'r' : 'R') << c.name;
    int mover = side ^ 1;
    int rights = CastleRightBit(CastleRightIndex(mover, false)) | CastleRightBit(CastleRightIndex(mover, true));
    EXPECT_EQ(castle & rights, 0) << c.name;
    EXPECT_EQ(board_key ^ before.key, change) << c.name;
    TakeBack();
    EXPECT_TRUE(MatchesSnapshot(before)) << c.name;
  }
  chess960 = 0;
}

// The same pieces in a standard game castle as they always did: the king's
// two-square step, with no king-takes-rook move generated.
TEST(Chess960, StandardGamesKeepTheKingsStep) {
  InitEngineForTests();
  chess960 = 0;
  SetUpFEN("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 1);
  EXPECT_EQ(GeneratedCastle("e1", "h1").id, 0u);
  EXPECT_NE(GeneratedCastle("e1", "g1").id, 0u);
  EXPECT_NE(GeneratedCastle("e1", "c1").id, 0u);
}

namespace {

struct PerftCase {
  const char* name;
  const char* fen;
  std::vector<unsigned long long> counts;  // depth 1, 2, ...
};

void PrintTo(const PerftCase& c, std::ostream* os) { *os << c.name; }

class Chess960Perft : public testing::TestWithParam<PerftCase> {};

constexpr int kQuickDepth = 3;

}  // namespace

// Through UCI with UCI_Chess960 on. The first five are the first positions
// of the published Chess960 perft list; the rest are castling cases, counted
// with Debian's stockfish (UCI_Chess960, go perft).
TEST_P(Chess960Perft, MatchesPublishedCounts) {
  const PerftCase& c = GetParam();
  int depth = kDeep ? static_cast<int>(c.counts.size()) : kQuickDepth;
  std::string input = "uci\nsetoption name UCI_Chess960 value true\nposition fen " + std::string(c.fen) + "\n";
  for (int d = 1; d <= depth; ++d) input += "go perft " + std::to_string(d) + "\n";
  input += "quit\n";
  RunResult run = RunProgram(input, {}, 300);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::vector<unsigned long long> expected(c.counts.begin(), c.counts.begin() + depth);
  EXPECT_EQ(NodesLines(run.output), expected) << c.name;
  EXPECT_EQ(run.output.find("Assertion"), std::string::npos) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Positions, Chess960Perft,
    testing::Values(
        PerftCase{"List1", "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
                  {21, 528, 12189, 326672, 8146062}},
        PerftCase{"List2", "2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9",
                  {21, 807, 18002, 667366, 16253601}},
        PerftCase{"List3", "b1q1rrkb/pppppppp/3nn3/8/P7/1PPP4/4PPPP/BQNNRKRB w GE - 1 9",
                  {20, 479, 10471, 273318, 6417013}},
        PerftCase{"List4", "qbbnnrkr/2pp2pp/p7/1p2pp2/8/P3PP2/1PPP1KPP/QBBNNR1R w hf - 0 9",
                  {22, 593, 13440, 382958, 9183776}},
        PerftCase{"List5", "1nbbnrkr/p1p1ppp1/3p4/1p3P1p/3Pq2P/8/PPP1P1P1/QNBBNRKR w HFhf - 0 9",
                  {28, 1120, 31058, 1171749, 34030312}},
        PerftCase{"KingsBetweenCloseRooks", "1rkr4/8/8/8/8/8/8/1RKR4 b DBdb - 0 1", {20, 328, 6906, 141399}},
        PerftCase{"KingsOnG", "r5kr/8/8/8/8/8/8/R5KR b KQkq - 0 1", {24, 479, 11069, 242097}},
        PerftCase{"InnerRookRights", "2r1kr2/8/8/8/8/8/8/R3K2R w KQfc - 0 1", {22, 521, 12044, 282803}},
        PerftCase{"ShieldingRook", "4k3/8/8/8/8/8/8/qR2K3 w B - 0 1", {8, 146, 1868, 41775}},
        PerftCase{"InCheck", "3rk2r/8/8/8/8/8/3b4/R3KR2 w KQk - 0 1", {3, 87, 1736, 50678}}),
    [](const testing::TestParamInfo<PerftCase>& info) { return std::string(info.param.name); });

namespace {

// A mate in one that only the castle gives: the king on g1 stays, the rook
// comes to f1 (the rook itself cannot pass the king).
const char* const CASTLE_MATE = "4rkr1/4p1p1/8/8/8/8/8/6KR w H - 0 1";

}  // namespace

TEST(Chess960, UciCastlesAsTheKingTakingItsRook) {
  const std::string position = std::string("position fen ") + CASTLE_MATE;
  RunResult run = RunUciScript("uci\nsetoption name UCI_Chess960 value true\n" + position +
                               "\ngo depth 3\n" + position + " moves g1h1\ngo perft 1\n"
                               // The Italian game castled both ways gives one position.
                               "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1h1\ngo perft 1\n"
                               "setoption name UCI_Chess960 value false\n"
                               "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1g1\ngo perft 1\n"
                               "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1h1\nquit\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("option name UCI_Chess960 type check default false\n"), std::string::npos);
  EXPECT_NE(run.output.find("bestmove g1h1"), std::string::npos) << run.output;
  std::vector<unsigned long long> nodes = NodesLines(run.output);
  ASSERT_EQ(nodes.size(), 3u) << run.output;
  EXPECT_EQ(nodes[0], 0u);  // mated
  EXPECT_EQ(nodes[1], nodes[2]);
  EXPECT_GT(nodes[1], 0u);
  // Off, the king-takes-rook text is no move.
  EXPECT_NE(run.output.find("info string illegal move e1h1"), std::string::npos) << run.output;
}

TEST(Chess960, UciNeverAsksTheBookIn960) {
  Fixture files = {{"varnholt_5_00.ini", "#OPENING_BOOK_FILENAME book.vbk\n"}, {"book.vbk", ReadFile(SHIPPED_BOOK)}};
  RunResult run = RunUciScript("uci\nsetoption name UCI_Chess960 value true\nposition startpos\ngo depth 2\n"
                               "setoption name UCI_Chess960 value false\nposition startpos\ngo depth 2\nquit\n",
                               files);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // The book answers only the standard game, the second search.
  size_t book = run.output.find("info string book move ");
  ASSERT_NE(book, std::string::npos) << run.output;
  size_t first_best = run.output.find("bestmove ");
  EXPECT_LT(first_best, book) << run.output;
  EXPECT_NE(run.output.substr(0, first_best).find("info depth 2 "), std::string::npos) << run.output;
}

TEST(Chess960, XboardFischerandomEndToEnd) {
  RunResult run = RunProgram(std::string("xboard\nprotover 2\nnew\nvariant fischerandom\nsetboard ") + CASTLE_MATE +
                             "\ngo\n"
                             // The interface's castles: O-O-O, then (its right gone) refused.
                             "new\nvariant fischerandom\nsetboard 1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1\n"
                             "force\nO-O-O\nO-O-O\nO-O-O\n"
                             // Set up by edit, as xboard does without setboard: every king and
                             // rook on their first rank have rights.
                             "new\nvariant fischerandom\nedit\n#\nKe1\nRc1\nRf1\nc\nKe8\nRh8\n.\nforce\nO-O-O\nO-O\n"
                             // "new" is standard chess again: rook files are refused.
                             "new\nsetboard 1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1\nquit\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("feature variants=\"normal,fischerandom\"\n"), std::string::npos);
  EXPECT_NE(run.output.find("\nmove O-O\n1-0 {-White mates-}"), std::string::npos) << run.output;
  std::string after = run.output.substr(run.output.find("move O-O\n"));
  // White's O-O-O, black's O-O-O, white's second one refused; both castles
  // of the edited board taken.
  EXPECT_EQ(CountOf(after, "Error (unknown command): O-O-O\n"), 1) << after;
  EXPECT_NE(after.find("tellusererror Illegal position\n"), std::string::npos) << after;
}

TEST(Chess960, ConsoleStartsAGameByNumber) {
  RunResult run = RunProgram("new960 0\nO-O\nnew960 959\nnew960 960\nnew960 518\ne2e4\ne7e5\ng1f3\n"
                             "b8c6\nf1c4\nf8c5\nO-O\nd\nexit\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("Chess960 position 0: bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1\n"),
            std::string::npos);
  // Position 0's king side castle has the queen side rook on f1 in its way.
  EXPECT_NE(run.output.find("That move would leave your king in check!"), std::string::npos);
  EXPECT_NE(run.output.find("Chess960 position 959: rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w KQkq - 0 1\n"),
            std::string::npos);
  EXPECT_EQ(CountOf(run.output, "new960 needs a start position number from 0 to 959\n"), 1);
  // 518 castles O-O to the normal squares.
  EXPECT_NE(run.output.find("\t1  R N B Q . R K . \n"), std::string::npos) << run.output;
}
