// The tournament search's tapered evaluation: colour symmetry, its trace
// (the linear form the tuner fits), the phase, mobility and king attack by
// behaviour, draws by material, endgame scaling and known drawn endings,
// scores that stay off the mate scores, the basic mates at a fixed node
// budget, and how it is chosen.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/board.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "eval/eval.h"
#include "eval/teval.h"
#include "engine_setup.h"
#include "platform/settings.h"
#include "position_helpers.h"
#include "search/driver.h"
#include "search/newgame.h"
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
      // The most material a side can have: its middlegame and endgame sums
      // must still fit the halves of the evaluation's packed word.
      "4k3/7p/8/8/8/8/QQQQQQQQ/QQQQQQQK w - - 0 1",
      "1k5p/8/8/8/NNNNNNNN/BBBBBBBB/8/K7 w - - 0 1",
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
      // Two knights mate a lone knight or bishop now and then, when the
      // defender's own piece takes its king's flight square.
      {"4kn2/8/8/8/8/8/8/3NKN2 w - - 0 1", false},
      {"4kb2/8/8/8/8/8/8/3NKN2 b - - 0 1", false},
      {"3NKN2/8/8/8/8/8/8/4kb2 w - - 0 1", false},
  };
  for (const Case& c : cases) {
    int score = TaperedOf(c.fen);
    EXPECT_EQ(score == 0, c.drawn) << c.fen << " scores " << score;
  }
  // The two knights keep a small edge, not a loss.
  EXPECT_GT(TaperedOf("4kn2/8/8/8/8/8/8/3NKN2 w - - 0 1"), 0);
  EXPECT_LT(TaperedOf("4kb2/8/8/8/8/8/8/3NKN2 b - - 0 1"), 0);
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

// The same position with the files mirrored (a to h), for positions
// without castling rights or an en-passant square.
static std::string FileMirroredFen(const std::string& fen) {
  size_t end = fen.find(' ');
  std::string out;
  std::string rank;
  auto flush = [&] {
    std::string expanded;
    for (char ch : rank) expanded += std::isdigit(static_cast<unsigned char>(ch)) ? std::string(ch - '0', '1') : std::string(1, ch);
    std::string packed;
    int empty = 0;
    for (auto it = expanded.rbegin(); it != expanded.rend(); ++it) {
      if (*it == '1') {
        ++empty;
        continue;
      }
      if (empty) packed += static_cast<char>('0' + empty);
      empty = 0;
      packed += *it;
    }
    if (empty) packed += static_cast<char>('0' + empty);
    out += packed;
    rank.clear();
  };
  for (size_t i = 0; i < end; ++i) {
    if (fen[i] == '/') {
      flush();
      out += '/';
    } else {
      rank += fen[i];
    }
  }
  flush();
  return out + fen.substr(end);
}

// The score for `color`, whoever is to move.
static int TaperedFor(const std::string& fen, int color) {
  int score = TaperedOf(fen);
  return side == color ? score : -score;
}

// Endings that the material alone calls won and that are drawn: rook
// pawns, alone or with the bishop that cannot cover their promotion square,
// the enemy king in that corner; a queen against a rook or bishop pawn on the seventh
// with its king beside it, the queen's king far away.
// Beside each, the won ending that differs by one thing. Every case counts
// as given, with the colours exchanged and with the files mirrored, both
// sides to move.
TEST(TaperedEval, KnownDrawnEndingsScoreNearZero) {
  InitEngineForTests();
  // A queen's side keeps a few points for having the only chance to win.
  const int near_zero = 40;
  const int clearly_won = 120;
  struct Case {
    const char* placement;  // white is the side with more material
    bool drawn;
  };
  const Case cases[] = {
      {"k7/8/8/P7/8/2B5/8/4K3", true},
      {"1k6/8/P7/8/8/8/8/2B1K3", true},
      {"8/kP6/P7/8/8/2B5/8/4K3", false},  // a second pawn off the rook file
      {"k7/8/P7/P7/8/2B5/8/4K3", true},
      {"1k6/8/P7/8/8/8/8/4K3", true},     // the bishop given up
      {"8/8/8/P7/8/8/6k1/K7", false},
      {"k7/8/8/P7/8/3B4/8/4K3", false},   // the bishop covers a8
      {"8/8/8/P7/8/2B5/6k1/K7", false},   // the king is too far from the corner
      {"7K/8/8/8/8/8/pk6/7Q", true},
      {"7K/8/8/8/8/8/1kp5/7Q", true},
      {"8/8/8/8/3K4/8/pk6/7Q", false},    // the queen's king is near
      {"7K/8/8/8/8/8/3pk3/7Q", false},    // a centre pawn
  };
  for (const Case& c : cases) {
    for (const char* to_move : {" w - - 0 1", " b - - 0 1"}) {
      const std::string fen = std::string(c.placement) + to_move;
      const std::string mirrored = FileMirroredFen(fen);
      const struct {
        std::string fen;
        int strong;
      } forms[] = {{fen, WHITE}, {MirroredFen(fen), BLACK}, {mirrored, WHITE}, {MirroredFen(mirrored), BLACK}};
      for (const auto& form : forms) {
        SetUpFEN(form.fen.c_str(), 0);
        if (InCheck(side ^ 1)) continue;  // the side not to move may not stand in check
        const int score = TaperedFor(form.fen, form.strong);
        if (c.drawn)
          EXPECT_LE(std::abs(score), near_zero) << form.fen;
        else
          EXPECT_GT(score, clearly_won) << form.fen;
      }
    }
  }
  // The corner's draw is exact.
  EXPECT_EQ(TaperedOf("k7/8/8/P7/8/2B5/8/4K3 w - - 0 1"), 0);
  EXPECT_EQ(TaperedOf("k7/8/8/P7/8/2B5/8/4K3 b - - 0 1"), 0);
  EXPECT_EQ(TaperedOf("k7/8/8/P7/8/8/8/4K3 w - - 0 1"), 0);
}

// The index of the trace's count for one weight pair.
static int WeightIndexOf(const TaperedPair& w) {
  return static_cast<int>(&w - reinterpret_cast<const TaperedPair*>(&tapered_weights));
}

// The entry of a mobility table that the trace of `fen` counts for a
// single white piece of that kind; -1 when none, or more than one, is.
static int MobilityCounted(const std::string& fen, const TaperedPair* table, int size) {
  SetUpFEN(fen.c_str(), 0);
  TaperedTrace trace;
  TraceTapered(&trace);
  int found = -1;
  for (int i = 0; i < size; ++i) {
    const int count = trace.count[WeightIndexOf(table[i])];
    if (count == 0) continue;
    if (count != 1 || found >= 0) return -1;
    found = i;
  }
  return found;
}

// A piece's mobility counts the squares it reaches that are empty or hold
// an enemy piece, never one of its own, nor one an enemy pawn attacks.
TEST(TaperedEval, MobilityCountsNoSquareOfTheMoversOwnPieces) {
  InitEngineForTests();
  const TaperedWeights& w = tapered_weights;
  struct Case {
    const char* fen;
    const TaperedPair* table;
    int size;
    int squares;
  };
  // Black's pawn on h7 keeps the game out of the lone king's mop-up.
  const Case cases[] = {
      // The knight on d4 reaches eight squares.
      {"4k3/7p/8/8/3N4/8/8/4K3 w - - 0 1", w.knight_mobility, KNIGHT_MOBILITY_SIZE, 8},
      {"4k3/7p/8/5R2/3N4/8/8/4K3 w - - 0 1", w.knight_mobility, KNIGHT_MOBILITY_SIZE, 7},
      {"4k3/7p/8/5r2/3N4/8/8/4K3 w - - 0 1", w.knight_mobility, KNIGHT_MOBILITY_SIZE, 8},
      {"4k3/7p/8/5R2/3N4/8/4P3/4K3 w - - 0 1", w.knight_mobility, KNIGHT_MOBILITY_SIZE, 6},
      {"4k3/3p3p/8/8/3N4/8/8/4K3 w - - 0 1", w.knight_mobility, KNIGHT_MOBILITY_SIZE, 6},
      // The rook on a1 stops at its own king on e1, and before its pawn.
      {"4k3/7p/8/8/8/8/8/R3K3 w - - 0 1", w.rook_mobility, ROOK_MOBILITY_SIZE, 10},
      {"4k3/7p/8/8/8/P7/8/R3K3 w - - 0 1", w.rook_mobility, ROOK_MOBILITY_SIZE, 4},
      {"4k3/7p/8/8/8/p7/8/R3K3 w - - 0 1", w.rook_mobility, ROOK_MOBILITY_SIZE, 5},
      // The bishop on c1 and its pawn on d2.
      {"4k3/7p/8/8/8/8/8/2B1K3 w - - 0 1", w.bishop_mobility, BISHOP_MOBILITY_SIZE, 7},
      {"4k3/7p/8/8/8/8/3P4/2B1K3 w - - 0 1", w.bishop_mobility, BISHOP_MOBILITY_SIZE, 2},
      {"4k3/7p/8/8/8/8/3n4/2B1K3 w - - 0 1", w.bishop_mobility, BISHOP_MOBILITY_SIZE, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MobilityCounted(c.fen, c.table, c.size), c.squares) << c.fen;
    EXPECT_EQ(MobilityCounted(FileMirroredFen(c.fen), c.table, c.size), c.squares) << FileMirroredFen(c.fen);
  }
}

// Pieces that attack the squares around a king count for the attacker:
// white's attack on black's king raises white's score, and only once two
// pieces take part.
TEST(TaperedEval, AnAttackOnAKingsZoneCountsForTheAttacker) {
  InitEngineForTests();
  const TaperedWeights& w = tapered_weights;
  const int queen = WeightIndexOf(w.king_zone_attack[QUEEN]);
  const int rook = WeightIndexOf(w.king_zone_attack[ROOK]);
  TaperedTrace trace;
  // The queen on h5 reaches f7, h7 and h8 of the zone around g8, the rook
  // on f1 reaches f7 and f8; black's pawn keeps the game out of the lone
  // king's mop-up.
  const std::string attack = "6k1/p7/8/7Q/8/8/8/5RK1 w - - 0 1";
  SetUpFEN(attack.c_str(), 0);
  TraceTapered(&trace);
  EXPECT_EQ(trace.count[queen], 3);
  EXPECT_EQ(trace.count[rook], 2);
  SetUpFEN(MirroredFen(attack).c_str(), 0);
  TraceTapered(&trace);
  EXPECT_EQ(trace.count[queen], -3);
  EXPECT_EQ(trace.count[rook], -2);
  // A lone attacker is not an attack.
  SetUpFEN("6k1/p7/8/7Q/8/8/8/R5K1 w - - 0 1", 0);
  TraceTapered(&trace);
  EXPECT_EQ(trace.count[queen], 0);
}

// A square from which a piece could check the enemy king next move counts
// for the piece's side, unless the king's side guards it or the piece's own
// side stands on it; a piece of its own on the king's line hides the
// squares beyond. The attackers of a king's zone count once, by how many.
TEST(TaperedEval, SafeChecksAndZoneAttackersCountForTheAttacker) {
  InitEngineForTests();
  const TaperedWeights& w = tapered_weights;
  const int queen = WeightIndexOf(w.safe_check[QUEEN]);
  const int knight = WeightIndexOf(w.safe_check[KNIGHT]);
  struct Case {
    const char* fen;
    int queen_checks, knight_checks;
  } cases[] = {
      // The queen on e1 checks from g1, g3, e6 and e8; f7 and the rest of
      // the king's zone are the king's.
      {"6k1/p7/8/8/8/8/8/K3Q3 w - - 0 1", 4, 0},
      // A knight on g4 checks from f6 and h6, and closes the g-file below
      // it to the queen.
      {"6k1/p7/8/8/6N1/8/8/K3Q3 w - - 0 1", 2, 2},
      // A black rook on d8 guards e8 and the eighth rank.
      {"3r2k1/p7/8/8/8/8/8/K3Q3 w - - 0 1", 3, 0},
  };
  TaperedTrace trace;
  for (const Case& c : cases) {
    SetUpFEN(c.fen, 0);
    TraceTapered(&trace);
    EXPECT_EQ(trace.count[queen], c.queen_checks) << c.fen;
    EXPECT_EQ(trace.count[knight], c.knight_checks) << c.fen;
    SetUpFEN(MirroredFen(c.fen).c_str(), 0);
    TraceTapered(&trace);
    EXPECT_EQ(trace.count[queen], -c.queen_checks) << MirroredFen(c.fen);
    EXPECT_EQ(trace.count[knight], -c.knight_checks) << MirroredFen(c.fen);
  }
  // Queen and rook on black's zone: two attackers for white, none for black.
  // The danger: the queen's three zone squares at 5 and the rook's two at 3,
  // and the queen's five safe checks (g6, g5, g4, d5, e8) at 4, 41 units.
  const std::string attack = "6k1/p7/8/7Q/8/8/8/5RK1 w - - 0 1";
  SetUpFEN(attack.c_str(), 0);
  TraceTapered(&trace);
  EXPECT_EQ(trace.count[WeightIndexOf(w.king_attackers[2])], 1);
  EXPECT_EQ(trace.count[WeightIndexOf(w.king_attackers[0])], -1);
  EXPECT_EQ(trace.count[queen], 5);
  EXPECT_EQ(trace.count[WeightIndexOf(w.king_danger)], 41 * 41 / 16);
  SetUpFEN(MirroredFen(attack).c_str(), 0);
  TraceTapered(&trace);
  EXPECT_EQ(trace.count[WeightIndexOf(w.king_danger)], -(41 * 41 / 16));
  EXPECT_EQ(trace.count[WeightIndexOf(w.king_danger_no_queen)], 0);
  // Two rooks on the zone, without a queen: four zone squares at 3 and the
  // safe check from g5 at 4, 16 units, counted again as a queenless attack.
  const std::string rooks = "6k1/p7/8/7R/8/8/8/5RK1 w - - 0 1";
  SetUpFEN(rooks.c_str(), 0);
  TraceTapered(&trace);
  EXPECT_EQ(trace.count[WeightIndexOf(w.king_danger)], 16 * 16 / 16);
  EXPECT_EQ(trace.count[WeightIndexOf(w.king_danger_no_queen)], 16 * 16 / 16);
  SetUpFEN(MirroredFen(rooks).c_str(), 0);
  TraceTapered(&trace);
  EXPECT_EQ(trace.count[WeightIndexOf(w.king_danger_no_queen)], -(16 * 16 / 16));
  // A lone attacker brings no danger, only its checks.
  SetUpFEN("6k1/p7/8/7Q/8/8/8/6K1 w - - 0 1", 0);
  TraceTapered(&trace);
  EXPECT_EQ(trace.count[WeightIndexOf(w.king_danger)], 0);
}

// The terms of piece placement, the king's surroundings, pawn pushes and
// space count what they name for the side they name, and the colour-mirrored
// position counts the same for the other side.
TEST(TaperedEval, PlacementTermsCountForTheirSide) {
  InitEngineForTests();
  const TaperedWeights& w = tapered_weights;
  struct Case {
    const char* fen;
    const TaperedPair* weight;
    int count;
  } cases[] = {
      // The bishop on c1 shares its dark squares with the pawns on c3, d2 and
      // e3; the pawn on h7 keeps the game out of the lone king's mop-up.
      {"4k3/7p/8/8/8/2P1P3/3P4/2B1K3 w - - 0 1", &w.bishop_pawn_colour, 3},
      {"4k3/7p/8/8/8/2P1P3/3P4/3BK3 w - - 0 1", &w.bishop_pawn_colour, 0},
      // The knight on d3 stands behind the pawn on d4, two steps from its king.
      {"4k3/7p/8/8/3P4/3N4/8/4K3 w - - 0 1", &w.minor_behind_pawn, 1},
      {"4k3/7p/8/8/3P4/3N4/8/4K3 w - - 0 1", &w.minor_king_distance, 2},
      {"4k3/7p/8/8/3P4/8/3N4/4K3 w - - 0 1", &w.minor_behind_pawn, 0},
      {"3qk3/7p/8/8/8/8/8/3RK3 w - - 0 1", &w.rook_queen_file, 1},
      // Queen and rook reach f7, f8, h7 and h8 of black's zone, which no black
      // pawn or piece but the king defends; a knight on g5 defends f7 and h7.
      {"6k1/p7/8/7Q/8/8/8/5RK1 w - - 0 1", &w.weak_zone_square, 4},
      {"6k1/p7/8/6nQ/8/8/8/5RK1 w - - 0 1", &w.weak_zone_square, 2},
      // No pawn on the g- and h-files around white's king; black's e-pawn
      // shelters its king's flank.
      {"4k3/4p3/8/8/8/8/8/R6K w - - 0 1", &w.pawnless_flank, 1},
      // The pawn on d2 would attack the knight from d3; a black pawn on e4
      // guards d3, and the double push to d4 attacks nothing.
      {"4k3/7p/8/8/2n5/8/3P4/4K3 w - - 0 1", &w.pawn_push_threat, 1},
      {"4k3/7p/8/8/2n1p3/8/3P4/4K3 w - - 0 1", &w.pawn_push_threat, 0},
      {"4k3/7p/8/8/2n5/3p4/3P4/4K3 w - - 0 1", &w.pawn_push_threat, 0},
      // The isolated pawn on d2 has no enemy pawn in front of it, until one
      // stands on d5 (itself isolated and opposed).
      {"4k3/6pp/8/8/8/8/3P4/4K3 w - - 0 1", &w.unopposed_weak_pawn, 1},
      {"4k3/6pp/8/3p4/8/8/3P4/4K3 w - - 0 1", &w.unopposed_weak_pawn, 0},
      // The rook on d1 backs the passed pawn on d4, unless a knight stands
      // between them; from d7 it is in front.
      {"4k3/6pp/8/8/3P4/8/8/3RK3 w - - 0 1", &w.rook_behind_passer, 1},
      {"4k3/6pp/8/8/3P4/8/3N4/3RK3 w - - 0 1", &w.rook_behind_passer, 0},
      {"4k3/3R2pp/8/8/3P4/8/8/4K3 w - - 0 1", &w.rook_behind_passer, 0},
      // White's king is six steps from the nearest pawn (g7), black's two.
      {"4k3/6pp/8/8/8/8/8/R3K3 w - - 0 1", &w.king_pawn_distance, 6 - 2},
      // One pair of pawns blocks each other on the d-file: white's knight
      // counts it once.
      {"4k3/7p/8/3p4/3P4/8/8/1N2K3 w - - 0 1", &w.knight_rammed_pawns, 1},
      // The bishop on a1 sees d4 and e5 past a knight, not past a pawn.
      {"4k3/7p/8/8/8/8/8/B3K3 w - - 0 1", &w.bishop_long_diagonal, 1},
      {"4k3/7p/8/8/8/2N5/8/B3K3 w - - 0 1", &w.bishop_long_diagonal, 1},
      {"4k3/7p/8/8/8/2P5/8/B3K3 w - - 0 1", &w.bishop_long_diagonal, 0},
      // White's pawns on d4 and e4: ten free squares of c2 to f4, four of
      // them behind the pawns; black's c5 to f5 are under their attack.
      {"4k3/8/8/8/3PP3/8/8/4K3 w - - 0 1", &w.space, 14 - 8},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", &w.space, 0},
      // A knight with two pawns of its own counts twice; a rook without.
      {"4k3/7p/8/8/3P4/8/2P2N2/4K3 w - - 0 1", &w.knight_pawns, 2},
      {"4k3/7p/8/8/8/8/PP6/R3K3 w - - 0 1", &w.rook_pawns, 2},
      {"4k3/8/8/8/8/8/8/R3K2n w - - 0 1", &w.rook_pawns, 0},
      // Nothing black attacks the passed pawn's way from d6 to d8, until
      // a rook on a7 sees d7 (black's h-pawn has its own, on another rank).
      {"7k/7p/8/3P4/8/8/8/4K3 w - - 0 1", &w.passed_safe_path[4], 1},
      {"7k/r6p/8/3P4/8/8/8/4K3 w - - 0 1", &w.passed_safe_path[4], 0},
      // The pawn on d4 has one enemy pawn in front beside it (e6) and one
      // of its own behind beside it (c3); without c3 it is outnumbered.
      {"4k3/8/4p3/8/3P4/2P5/8/4K3 w - - 0 1", &w.candidate_passer[3], 1},
      {"4k3/8/4p3/8/3P4/8/8/4K3 w - - 0 1", &w.candidate_passer[3], 0},
      // Three pawns in the zone of the king on g1; a bishop on f1 makes four.
      {"4k3/p7/8/8/8/5N2/5PPP/6K1 w - - 0 1", &w.king_defenders[3], 1},
      {"4k3/p7/8/8/8/8/5PPP/5BK1 w - - 0 1", &w.king_defenders[4], 1},
      // The king on e4 attacks the knight on d5, until a pawn on c6 guards it.
      {"4k3/7p/8/3n4/4K3/8/8/8 w - - 0 1", &w.threat_by_king, 1},
      {"4k3/7p/2p5/3n4/4K3/8/8/8 w - - 0 1", &w.threat_by_king, 0},
  };
  TaperedTrace trace;
  for (const Case& c : cases) {
    const int index = WeightIndexOf(*c.weight);
    SetUpFEN(c.fen, 0);
    TraceTapered(&trace);
    EXPECT_EQ(trace.count[index], c.count) << c.fen;
    SetUpFEN(MirroredFen(c.fen).c_str(), 0);
    TraceTapered(&trace);
    EXPECT_EQ(trace.count[index], -c.count) << MirroredFen(c.fen);
  }
}

// With every piece on the board the game is all middlegame; with kings and
// pawns only, all endgame; each piece takes off its own share.
TEST(TaperedEval, PhaseRunsFromAllPiecesToKingsAndPawns) {
  InitEngineForTests();
  struct Case {
    const char* fen;
    int phase;
  };
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", PHASE_MAX},
      {"rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w KQkq - 0 1", PHASE_MAX - 8},
      {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", 8},
      {"2b1k1n1/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1", 2},
      {"4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1", 0},
      // Extra queens from promotions cannot take the phase past its top.
      {"qqqqkqqq/pppppppp/8/8/8/8/PPPPPPPP/QQQQKQQQ w - - 0 1", PHASE_MAX},
  };
  TaperedTrace trace;
  for (const Case& c : cases) {
    SetUpFEN(c.fen, 0);
    TraceTapered(&trace);
    EXPECT_EQ(trace.phase, c.phase) << c.fen;
  }
  // All middlegame: the score is the middlegame half alone, whatever the
  // endgame half says.
  SetUpFEN(cases[0].fen, 0);
  const int score = TraceTapered(&trace);
  const TaperedPair* weights = reinterpret_cast<const TaperedPair*>(&tapered_weights);
  int mg = 0;
  for (int i = 0; i < TAPERED_WEIGHT_COUNT; ++i) mg += trace.count[i] * weights[i].mg;
  EXPECT_EQ(score, mg);
}

// However much material one side has, no static score reaches the scores
// that the searches read as mates; the search still finds the real mate.
TEST(TaperedEval, NoStaticScoreReadsAsAMate) {
  static_assert(STATIC_SCORE_LIMIT < MATE_BOUND, "a static score must not pass for a mate");
  InitEngineForTests();
  const std::string absurd = "4k3/8/8/8/8/Q7/QQQQBBNN/QQQQRRK1 w - - 0 1";
  const int mate_threshold = MATE_BOUND;
  const struct {
    std::string fen;
    int strong;
  } cases[] = {{absurd, WHITE},
               {"4k3/8/8/8/8/Q7/QQQQBBNN/QQQQRRK1 b - - 0 1", WHITE},
               {MirroredFen(absurd), BLACK},
               {MirroredFen("4k3/8/8/8/8/Q7/QQQQBBNN/QQQQRRK1 b - - 0 1"), BLACK}};
  for (const auto& c : cases) {
    const int score = TaperedFor(c.fen, c.strong);
    EXPECT_LT(score, mate_threshold) << c.fen;
    EXPECT_GT(score, mate_threshold / 2) << c.fen;  // still a crushing lead
    TaperedTrace trace;
    EXPECT_EQ(TraceTapered(&trace), EvaluateTapered()) << c.fen;
    EXPECT_TRUE(trace.fixed) << c.fen;  // no weight made that score
  }
  // The classical evaluation stops at the same limit.
  SetUpFEN(absurd.c_str(), 1);
  EXPECT_EQ(Evaluate(), STATIC_SCORE_LIMIT);
  // Every search finds the mate in one (Qa3-a8), and a search too shallow
  // to see it reports a score that no one reads as a mate.
  const struct {
    int mode;
    int eval;
  } searches[] = {{SEARCH_CLASSIC, EVAL_TAPERED}, {SEARCH_TOURNAMENT, EVAL_TAPERED}, {SEARCH_TOURNAMENT, EVAL_CLASSIC}};
  const int eval_before = tournament_eval;
  time_limit_ms = 1000000000;
  time_target_ms = 0;
  search_node_limit = 0;
  for (const auto& search : searches) {
    search_mode = search.mode;
    tournament_eval = search.eval;
    for (int depth : {1, 2}) {
      SetUpFEN(absurd.c_str(), 1);
      max_depth = depth;
      Captured([] { SearchBestMove(OUTPUT_SILENT); });
      if (depth == 2 || search_score == MATE_SCORE - 1)
        EXPECT_EQ(search_score, MATE_SCORE - 1) << "mode " << search.mode << " depth " << depth;
      else
        EXPECT_LT(search_score, mate_threshold) << "mode " << search.mode << " depth " << depth;
    }
  }
  search_mode = SEARCH_CLASSIC;
  tournament_eval = eval_before;
  max_depth = DEFAULT_MAX_DEPTH;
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
// The tournament search with the classical evaluation from the initial
// position counts what its signature table says (the row "initial").
static std::string TournamentInitialTotals() {
  std::istringstream rows(ReadFile(TestDataPath("tournament_signature.txt")));
  std::string row;
  while (std::getline(rows, row)) {
    std::istringstream fields(row);
    std::string name, setup, ab_nodes;
    if (fields >> name >> setup >> ab_nodes && name == "initial") return "Total ABnodes: " + ab_nodes + ",";
  }
  return "no initial row in tournament_signature.txt";
}

TEST(TaperedEval, ChosenByItsKeyForTheTournamentSearchOnly) {
  struct Case {
    const char* ini;
    std::string totals;
    bool complaint;
  };
  const std::string tournament = TournamentInitialTotals();
  const Case cases[] = {
      {"#TOURNAMENT_EVAL tapered\n", "Total ABnodes: 86395,", false},
      {"#SEARCH_MODE tournament\n#TOURNAMENT_EVAL classic\n", tournament, false},
      {"#SEARCH_MODE tournament\n#TOURNAMENT_EVAL fancy\n", tournament, true},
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
  EXPECT_NE(uci.output.find("info string TournamentEval is classic, tapered or nnue\n"), std::string::npos);
  EXPECT_NE(uci.output.find("bestmove "), std::string::npos);
}
