// The tournament search's tapered evaluation: colour symmetry, its trace
// (the linear form the tuner fits), draws by material and endgame scaling,
// the basic mates at a fixed node budget, and how it is chosen.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/board.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "eval/teval.h"
#include "engine_setup.h"
#include "platform/settings.h"
#include "position_helpers.h"
#include "search/driver.h"
#include "search/search.h"
#include "search/ttable.h"
#include "transcript.h"

// The FEN of the current position (placement, side, rights, en passant).
static std::string CurrentFen() {
  char fen[FEN_TEXT_SIZE];
  PositionToFen(fen);
  return fen;
}

// The same position with the colours exchanged: the board turned upside
// down, every piece of the other colour, the other side to move.
static std::string MirroredFen(const std::string& fen) {
  size_t end = fen.find(' ');
  std::string placement = fen.substr(0, end);
  std::vector<std::string> ranks;
  size_t start = 0;
  for (size_t slash; (slash = placement.find('/', start)) != std::string::npos; start = slash + 1)
    ranks.push_back(placement.substr(start, slash - start));
  ranks.push_back(placement.substr(start));
  std::string out;
  for (size_t i = ranks.size(); i-- > 0;) {
    for (char ch : ranks[i])
      out += std::isupper(static_cast<unsigned char>(ch)) ? static_cast<char>(std::tolower(ch))
                                                           : static_cast<char>(std::toupper(ch));
    if (i > 0) out += '/';
  }
  char side_char = 'w';
  char rights[8] = "-";
  char ep_text[4] = "-";
  std::sscanf(fen.c_str() + end, " %c %7s %3s", &side_char, rights, ep_text);
  out += side_char == 'w' ? " b " : " w ";
  std::string swapped;
  for (const char* order = "KQkq"; *order; ++order) {
    char wanted = std::isupper(static_cast<unsigned char>(*order)) ? static_cast<char>(std::tolower(*order))
                                                                    : static_cast<char>(std::toupper(*order));
    if (std::string(rights).find(wanted) != std::string::npos) swapped += *order;
  }
  out += swapped.empty() ? "-" : swapped;
  out += ' ';
  if (ep_text[0] == '-') {
    out += '-';
  } else {
    out += ep_text[0];
    out += static_cast<char>('1' + '8' - ep_text[1]);
  }
  return out + " 0 1";
}

// The score the trace's linear form gives, from the side to move's view,
// before the integer rounding of the evaluation.
static double LinearForm(const TaperedTrace& t) {
  if (t.fixed) return side == WHITE ? t.extra : -t.extra;
  const TaperedPair* w = reinterpret_cast<const TaperedPair*>(&tapered_weights);
  double mg = 0.0, eg = 0.0;
  for (int i = 0; i < TAPERED_WEIGHT_COUNT; ++i) {
    mg += static_cast<double>(t.count[i]) * w[i].mg;
    eg += static_cast<double>(t.count[i]) * w[i].eg;
  }
  double white = (mg * t.phase + eg * t.scale / SCALE_NORMAL * (PHASE_MAX - t.phase)) / PHASE_MAX;
  return side == WHITE ? white : -white;
}

// The legal moves of the current position; the move list is left as it was.
static std::vector<Move> LegalMoves() {
  ply = 0;
  GenerateMoves();
  std::vector<Move> moves;
  for (int i = ply_first[0]; i < ply_end[0]; ++i)
    if (IsLegalMove(move_list[i].move)) moves.push_back(move_list[i].move);
  ply = 0;
  return moves;
}

static int TaperedOf(const std::string& fen) {
  SetUpFEN(fen.c_str(), 0);
  return EvaluateTapered();
}

// Positions of every kind: two plies from the tests' FEN files, and random
// games from middlegames and endgames.
static std::vector<std::string> ManyPositions() {
  const char* starts[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
      "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1",
      "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
      "8/8/4k3/3bP3/8/2B1K3/5P2/8 w - - 0 1",
      "4k3/8/8/8/8/8/8/4KBN1 w - - 0 1",
      "2r3k1/pp3ppp/8/3P4/8/8/PP3PPP/2R3K1 b - - 0 1",
  };
  std::vector<std::string> fens;
  // Every position two plies from each FEN file of the tests' data.
  for (const char* file : {"back_rank_mate.fen", "kiwipete.fen", "rook_endgame.fen", "stalemate.fen",
                           "two_knights.fen"}) {
    std::string text = ReadFile(TestDataPath(file));
    SetUpFEN(text.c_str(), 0);
    fens.push_back(CurrentFen());
    for (const Move first : LegalMoves()) {
      MakeMove(first);
      ply = 0;
      fens.push_back(CurrentFen());
      for (const Move second : LegalMoves()) {
        MakeMove(second);
        ply = 0;
        fens.push_back(CurrentFen());
        TakeBack();
      }
      TakeBack();
    }
  }
  std::mt19937 random(20261214);
  for (const char* start : starts) {
    for (int game = 0; game < 12; ++game) {
      SetUpFEN(start, 0);
      for (int move = 0; move < 60; ++move) {
        fens.push_back(CurrentFen());
        std::vector<Move> legal = LegalMoves();
        if (legal.empty()) break;
        ply = 0;
        MakeMove(legal[random() % legal.size()]);
        ply = 0;
      }
    }
  }
  return fens;
}

// A position and its colour-mirrored twin score the same for the side to
// move; and the trace that the tuner fits gives the evaluation's score.
TEST(TaperedEval, SymmetricAndTraced) {
  InitEngineForTests();
  std::vector<std::string> fens = ManyPositions();
  ASSERT_GT(fens.size(), 5000u);
  int nonzero = 0;
  TaperedTrace trace;
  for (const std::string& fen : fens) {
    int score = TaperedOf(fen);
    ASSERT_EQ(TraceTapered(&trace), score) << fen;
    EXPECT_NEAR(LinearForm(trace), score, 2.0) << fen;
    std::string mirrored = MirroredFen(fen);
    ASSERT_EQ(TaperedOf(mirrored), score) << fen << " against " << mirrored;
    nonzero += score != 0;
  }
  EXPECT_GT(nonzero, static_cast<int>(fens.size()) / 2);
}

// Material that cannot mate is a draw; what can mate, or can still be won,
// is not; where the side ahead can hardly win, its lead shrinks.
TEST(TaperedEval, MaterialDrawsAndScaling) {
  InitEngineForTests();
  struct Case {
    const char* fen;
    bool drawn;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", true},
      {"4k3/8/8/8/8/8/8/4KN2 w - - 0 1", true},
      {"4k3/8/8/8/8/8/8/4KB2 b - - 0 1", true},
      {"4k3/8/8/8/8/8/8/3NKN2 w - - 0 1", true},
      {"3nkn2/8/8/8/8/8/8/4K3 w - - 0 1", true},
      {"4kb2/8/8/8/8/8/8/4KN2 w - - 0 1", true},
      {"4k3/8/8/8/8/8/8/3BKN2 w - - 0 1", false},
      {"4k3/8/8/8/8/8/8/3BKB2 w - - 0 1", false},
      {"4k3/8/8/8/8/8/8/4KR2 w - - 0 1", false},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", false},
      {"4k3/4p3/8/8/8/8/8/3NKN2 w - - 0 1", false},
  };
  for (const Case& c : cases) {
    int score = TaperedOf(c.fen);
    EXPECT_EQ(score == 0, c.drawn) << c.fen << " scores " << score;
  }
  // A rook against a bishop, and a bishop ahead without pawns, are far from
  // a rook or a minor piece more with pawns on the board.
  EXPECT_LT(TaperedOf("4kb2/8/8/8/8/8/8/4KR2 w - - 0 1"), 60);
  EXPECT_GT(TaperedOf("4k3/8/8/8/8/8/8/4KR2 w - - 0 1"), 350);
  EXPECT_LT(TaperedOf("4k3/p7/8/8/8/8/8/4KB2 w - - 0 1"), 20);
  // Opposite-coloured bishops halve a pawn's worth; same-coloured do not.
  int opposite = TaperedOf("4k1b1/8/8/8/8/8/P7/2B1K3 w - - 0 1");
  int same = TaperedOf("4kb2/8/8/8/8/8/P7/2B1K3 w - - 0 1");
  EXPECT_GT(opposite, 0);
  EXPECT_LT(opposite * 3, same * 2);
}

// Plays the game out from `fen` with the tournament search and the tapered
// evaluation, both sides at `nodes` per move; the number of moves (both
// sides) until the side to move is mated, or -1 when the game ends or
// exceeds the fifty-move rule without mate.
static int PlayToMate(const char* fen, long long nodes) {
  SetUpFEN(fen, 1);
  search_mode = SEARCH_TOURNAMENT;
  tournament_eval = EVAL_TAPERED;
  max_depth = MAX_PLY;
  time_limit_ms = 1000000000;
  time_target_ms = 0;
  search_node_limit = nodes;
  for (int played = 0; played < 2 * FIFTY_MOVE_LIMIT; ++played) {
    ply = 0;
    if (FirstLegalMove().id == 0) return InCheck(side) ? played : -1;
    if (fifty >= FIFTY_MOVE_LIMIT) return -1;
    Captured([] { SearchBestMove(OUTPUT_XBOARD); });
    Move best = pv[0][0];
    ply = 0;
    if (best.id == 0 || MakeMove(best) != 1) return -1;
    ply = 0;
  }
  return -1;
}

// King and queen, king and rook, and king, bishop and knight mate a lone
// king that defends as well as the same search can, at a blitz budget.
TEST(TaperedEval, MatesTheLoneKing) {
  InitEngineForTests();
  const char* starts[] = {
      "8/8/8/4k3/8/8/8/KQ6 w - - 0 1",       "8/8/3k4/8/8/8/6Q1/7K b - - 0 1",
      "7K/8/8/8/3k4/8/8/q7 w - - 0 1",       "8/8/8/3k4/8/8/8/R3K3 w - - 0 1",
      "8/8/8/8/4k3/8/8/6KR b - - 0 1",       "4r3/8/8/8/3K4/8/8/7k w - - 0 1",
      "8/8/8/3k4/8/8/8/2B1KN2 w - - 0 1",    "8/8/3k4/8/8/8/8/1N2K1B1 b - - 0 1",
      "3k4/8/8/8/8/8/8/bn5K b - - 0 1",
  };
  for (const char* fen : starts) {
    int moves = PlayToMate(fen, 20000);
    EXPECT_GE(moves, 1) << fen;
  }
  search_node_limit = 0;
}

// The INI key and the UCI option choose the evaluation of the tournament
// search only: the classical search and its figures stay as they were.
TEST(TaperedEval, ChosenByItsKeyForTheTournamentSearchOnly) {
  struct Case {
    const char* ini;
    const char* totals;
    bool complaint;
  };
  const Case cases[] = {
      {"#TOURNAMENT_EVAL tapered\n", "Total ABnodes: 86395,", false},
      {"#SEARCH_MODE tournament\n#TOURNAMENT_EVAL classic\n", "Total ABnodes: 608,", false},
      {"#SEARCH_MODE tournament\n#TOURNAMENT_EVAL fancy\n", "Total ABnodes: 608,", true},
  };
  for (const Case& c : cases) {
    RunResult run = RunProgram("on\noff\nexit\n", {{"varnholt_5_00.ini", c.ini}}, 120);
    ASSERT_EQ(run.exit_code, 0) << c.ini;
    EXPECT_NE(run.output.find(c.totals), std::string::npos) << c.ini << run.output;
    EXPECT_EQ(run.output.find("Unknown TOURNAMENT_EVAL fancy - using the classic evaluation.\n") !=
                  std::string::npos,
              c.complaint)
        << c.ini;
  }
  RunResult uci = RunProgram(
      "uci\nsetoption name TournamentEval value fancy\nsetoption name TournamentEval value Tapered\n"
      "setoption name SearchMode value tournament\nposition startpos moves e2e4\ngo depth 4\nquit\n");
  EXPECT_NE(uci.output.find("info string TournamentEval is classic or tapered\n"), std::string::npos);
  EXPECT_NE(uci.output.find("bestmove "), std::string::npos);
}
