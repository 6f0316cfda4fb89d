// The engine's fast board and evaluation code against the plain versions of
// reference_board.cpp and reference_eval.cpp, at every position of random
// games: from the start, and from odd set-ups the console allows (no king,
// two kings, nine queens, pawns on their first or last rank, squares coloured
// without a piece, castling rights and en-passant squares that do not match
// the board, a game at the end of the undo stack).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/board.h"
#include "board/keys.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/pieceset.h"
#include "engine_setup.h"
#include "position_helpers.h"
#include "board/setup.h"
#include "eval/eval.h"
#include "reference_board.h"
#include "reference_eval.h"
#include "search/newgame.h"
#include "search/ttable.h"

namespace {

#ifdef VARNHOLT_SHORT_WALKS
constexpr int kScale = 1;
#else
constexpr int kScale = 10;
#endif

std::string Describe(const RefPosition& p) {
  std::ostringstream out;
  for (int rank = 7; rank >= 0; --rank) {
    for (int file = 0; file < 8; ++file) {
      const BoardSquare& sq = p.board[file + 8 * rank];
      char c = sq.color == NO_COLOR ? '.' : sq.piece == EMPTY ? '?' : piece_char[sq.piece];
      if (sq.color == BLACK) c = static_cast<char>(c == '?' ? '!' : c + 32);
      out << c;
    }
    out << '/';
  }
  out << " side " << p.side << " castle " << p.castle << " ep " << p.ep << " fifty " << p.fifty
      << " hply " << p.hply;
  return out.str();
}

bool SameList(const std::vector<ScoredMove>& expected, int first, int end) {
  if (end - first != static_cast<int>(expected.size())) return false;
  for (size_t i = 0; i < expected.size(); ++i) {
    const ScoredMove& m = move_list[first + i];
    if (m.move.id != expected[i].move.id || m.score != expected[i].score) return false;
  }
  return true;
}

// Counts what was compared, so a walk that checks nothing shows.
struct Tally {
  long attacks = 0, makes = 0, made = 0, lists = 0, evals = 0;
};

class Checker {
 public:
  explicit Checker(Tally* tally) : tally_(tally) {}

  // Compares everything at the current position; false (after reporting)
  // at the first difference.
  bool CheckPosition() {
    const RefPosition p = CopyEnginePosition();
    const std::string here = Describe(p);
    if (!PieceSetsMatchBoard()) return Fail("piece sets", here);
    if (ComputeKey() != RefComputeKey(p) || board_key != RefComputeKey(p)) return Fail("key", here);
    for (int color = WHITE; color <= BLACK; ++color) {
      if (FindKing(color) != RefFindKing(p, color)) return Fail("king square", here);
      if (InCheck(color) != RefInCheck(p, color)) return Fail("in check", here);
    }
    for (int target = 0; target < SQUARE_COUNT; ++target)
      for (int by = WHITE; by <= BLACK; ++by) {
        int expected = RefSquareAttacked(p, target, by);
        if (SquareAttacked(target, by) != expected)
          return Fail("attack on " + std::to_string(target) + " by " + std::to_string(by), here);
        ++tally_->attacks;
      }
    if (!CheckEvaluation(p, here)) return false;
    ply = 0;
    GenerateCaptures();
    if (!SameList(RefGenerateCaptures(p), ply_first[0], ply_end[0])) return Fail("captures", here);
    GenerateMoves();
    if (!SameList(RefGenerateMoves(p), ply_first[0], ply_end[0])) return Fail("moves", here);
    tally_->lists += 2;
    std::vector<Move> moves;
    for (int i = ply_first[0]; i < ply_end[0]; ++i) moves.push_back(move_list[i].move);
    for (Move m : moves)
      if (!CheckMake(m)) return false;
    return true;
  }

 private:
  bool Fail(const std::string& what, const std::string& where) {
    ADD_FAILURE() << what << " differs at " << where;
    return false;
  }

  bool CheckEvaluation(const RefPosition& p, const std::string& here) {
    RefEvalTerms t = RefEvaluate(p);
    if (Evaluate() != t.score) return Fail("evaluation", here);
    if (material[WHITE] != t.material[WHITE] || material[BLACK] != t.material[BLACK] ||
        endgame != t.endgame)
      return Fail("material or phase", here);
    for (int c = 0; c < 2; ++c) {
      if (pawn_count[c] != t.pawn_count[c]) return Fail("pawn count", here);
      for (int i = 0; i < PAWN_FILES; ++i)
        if (pawns_on_file[c][i] != t.pawns_on_file[c][i] || pawn_rank[c][i] != t.pawn_rank[c][i])
          return Fail("pawn tables", here);
      // The console's "safe" asks in any phase of the game.
      if (KingSafety(c) != RefKingSafety(p, c)) return Fail("king safety", here);
    }
    ++tally_->evals;
    return true;
  }

  bool CheckMake(Move m) {
    const RefPosition before = CopyEnginePosition();
    const std::string here = Describe(before) + " move " + MoveToText(m);
    RefPosition expected = before;
    uint64_t running = 0;
    int made = RefMakeMove(expected, m, &running);
    ++tally_->makes;
    if (IsLegalWithoutMaking(m) != made) return Fail("legality without making", here);
    if (!MatchesSnapshot(before) || !PieceSetsMatchBoard())
      return Fail("position after the legality test", here);
    if (MakeMove(m) != made) return Fail("make result", here);
    if (made) {
      ++tally_->made;
      if (running != expected.key) return Fail("the reference's own key", here);
      if (!MatchesSnapshot(expected)) return Fail("position after make", here);
      const UndoEntry& u = undo_stack[hply - 1];
      const RefUndo& r = expected.last;
      if (u.move.id != r.move.id || u.captured != r.captured || u.castle != r.castle ||
          u.ep != r.ep || u.fifty != r.fifty || u.key != r.key)
        return Fail("undo record", here);
      if (!PieceSetsMatchBoard()) return Fail("piece sets after make", here);
      TakeBack();
    }
    if (!MatchesSnapshot(before)) return Fail("position after take back", here);
    if (!PieceSetsMatchBoard()) return Fail("piece sets after take back", here);
    return true;
  }

  Tally* tally_;
};

// Plays random legal moves from the current position, checking every
// position on the way; stops early at a game without a legal move.
bool Walk(Checker& checker, std::mt19937& rng, int plies) {
  for (int i = 0; i <= plies; ++i) {
    if (!checker.CheckPosition()) return false;
    if (!PlayRandomLegalMove(rng)) return true;
  }
  return true;
}

// Quiet moves take their ordering score from the history table.
void RandomHistory(std::mt19937& rng) {
  for (int& h : history_table) h = static_cast<int>(rng() % 5000);
}

int RandomSquare(std::mt19937& rng) { return static_cast<int>(rng() % SQUARE_COUNT); }

void Put(std::mt19937& rng, int piece, int color) { SetSquare(RandomSquare(rng), piece, color); }

// A board the console's "clear", placements and FEN letters can build, with
// any rights, en-passant square and clocks.
void OddSetUp(std::mt19937& rng) {
  ClearBoard();
  int style = static_cast<int>(rng() % 4);
  if (style == 0) {  // the castling squares occupied as at the start
    for (int color = WHITE; color <= BLACK; ++color) {
      int back = color == WHITE ? 0 : 56;
      SetSquare(back + 4, KING, color);
      if (rng() % 4 != 0) SetSquare(back, ROOK, color);
      if (rng() % 4 != 0) SetSquare(back + 7, ROOK, color);
    }
  }
  for (int color = WHITE; color <= BLACK; ++color) {
    int kings = static_cast<int>(rng() % 6);  // mostly one, sometimes none or two
    kings = kings == 0 ? 0 : kings == 5 ? 2 : 1;
    for (int k = 0; k < kings; ++k) Put(rng, KING, color);
  }
  if (style == 1) {  // nine queens
    int color = static_cast<int>(rng() % 2);
    for (int q = 0; q < 9; ++q) Put(rng, QUEEN, color);
  }
  int extra = style == 2 ? 24 + static_cast<int>(rng() % 16) : static_cast<int>(rng() % 14);
  for (int i = 0; i < extra; ++i) Put(rng, PAWN + static_cast<int>(rng() % 5), static_cast<int>(rng() % 2));
  // Pawns on the first and last ranks, and squares that a bad FEN letter
  // coloured without a piece.
  for (int i = static_cast<int>(rng() % 3); i > 0; --i)
    SetSquare((rng() % 2 ? 0 : 56) + static_cast<int>(rng() % 8), PAWN, static_cast<int>(rng() % 2));
  for (int i = static_cast<int>(rng() % 3); i > 0; --i) Put(rng, EMPTY, static_cast<int>(rng() % 2));

  side = static_cast<int>(rng() % 2);
  xside = side ^ 1;
  castle = static_cast<int>(rng() % 16);
  switch (rng() % 3) {
    case 0: ep = NO_EP; break;
    case 1: ep = RandomSquare(rng); break;
    default: {
      // Behind an enemy pawn that may just have stepped twice.
      int file = static_cast<int>(rng() % 8);
      int pawn = side == WHITE ? 32 + file : 24 + file;
      SetSquare(pawn, PAWN, xside);
      ep = side == WHITE ? pawn + 8 : pawn - 8;
      if (rng() % 2) SetSquare(ep, EMPTY, NO_COLOR);
    }
  }
  fifty = static_cast<int>(rng() % 100);
  ply = 0;
  hply = rng() % 8 == 0 ? UNDO_STACK_SIZE - 1 - static_cast<int>(rng() % 4)
                        : static_cast<int>(rng() % 60);
  board_key = ComputeKey();
  PositionSetUp();
}

void ExpectWorkDone(const Tally& t, long min_makes) {
  EXPECT_GE(t.makes, min_makes);
  EXPECT_GT(t.made, 0);
  EXPECT_GT(t.evals, 0);
  std::printf("compared %ld attack tests, %ld makes (%ld made), %ld lists, %ld evaluations\n",
              t.attacks, t.makes, t.made, t.lists, t.evals);
}

}  // namespace

TEST(Equivalence, RandomGamesFromTheStart) {
  InitEngineForTests();
  std::mt19937 rng(2024);
  Tally tally;
  Checker checker(&tally);
  for (int game = 0; game < 12 * kScale; ++game) {
    RandomHistory(rng);
    NewGame(1);
    ASSERT_TRUE(Walk(checker, rng, 160)) << "game " << game;
  }
  ExpectWorkDone(tally, 20000L * kScale);
}

TEST(Equivalence, RandomGamesFromTheBenchKiwipeteAndPins) {
  InitEngineForTests();
  // Besides the bench position and Kiwipete: en-passant captures that open
  // the capturer's rank to a rook, and a king between two pinning rooks.
  const char* const starts[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "8/8/8/KPp4r/8/8/8/7k w - c6 0 1",
      "7K/8/8/8/R4pPk/8/8/8 b - g3 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "4k3/8/8/r2PK2r/8/8/8/8 w - - 0 1",
  };
  std::mt19937 rng(77);
  Tally tally;
  Checker checker(&tally);
  for (int game = 0; game < 12 * kScale; ++game) {
    RandomHistory(rng);
    if (game % 2 == 0)
      LoadBenchPosition();
    else
      LoadFenText(starts[(game / 2) % (sizeof starts / sizeof starts[0])]);
    ASSERT_TRUE(Walk(checker, rng, 60)) << "game " << game;
  }
  ExpectWorkDone(tally, 20000L * kScale);
}

TEST(Equivalence, RandomGamesFromOddSetUps) {
  InitEngineForTests();
  std::mt19937 rng(9);
  Tally tally;
  Checker checker(&tally);
  for (int game = 0; game < 100 * kScale; ++game) {
    RandomHistory(rng);
    OddSetUp(rng);
    ASSERT_TRUE(Walk(checker, rng, 20)) << "set-up " << game;
  }
  ExpectWorkDone(tally, 20000L * kScale);
}

// The table's slot arithmetic replaces a division; it must give the
// remainder itself for every key, whatever the table's size.
TEST(Equivalence, TableSlotIsTheRemainder) {
  InitEngineForTests();
  std::mt19937_64 rng(5);
  const int sizes[] = {1, 2, 3, 7, 41666, 166666, 1 << 20, 416666666, 2147483647};
  const uint64_t edges[] = {0, 1, ~uint64_t{0}, ~uint64_t{0} - 1, uint64_t{1} << 63};
  const int saved = tt_entries;
  for (int size : sizes) {
    tt_entries = size;
    for (uint64_t key : edges) ASSERT_EQ(SlotIndex(key), key % static_cast<uint64_t>(size));
    for (int i = 0; i < 200000 * kScale / 10; ++i) {
      uint64_t key = rng();
      ASSERT_EQ(SlotIndex(key), key % static_cast<uint64_t>(size)) << size << " " << key;
      uint64_t multiple = key / static_cast<uint64_t>(size) * static_cast<uint64_t>(size);
      ASSERT_EQ(SlotIndex(multiple), 0u) << size;
      ASSERT_EQ(SlotIndex(multiple + static_cast<uint64_t>(size) - 1),
                (multiple + static_cast<uint64_t>(size) - 1) % static_cast<uint64_t>(size));
    }
  }
  tt_entries = saved;
}

// Every way the console sets up a position keeps the piece sets in step
// with the board, and the position then checks out like any other.
TEST(Equivalence, SetUpsKeepThePieceSets) {
  InitEngineForTests();
  Tally tally;
  Checker checker(&tally);
  struct Step {
    const char* what;
    std::function<void()> act;
  };
  const Step steps[] = {
      {"new game", [] { NewGame(1); }},
      {"white queen onto a black pawn", [] { PlacePiece("Q@d7"); }},
      {"black king onto an empty square", [] { PlacePiece("k@e4"); }},
      {"a piece onto its own kind", [] { PlacePiece("P@a2"); }},
      {"a bad letter changes nothing", [] { PlacePiece("X@e5"); }},
      {"bench", [] { LoadBenchPosition(); }},
      {"clear", [] {
         NewGame(1);
         ClearBoard();
         board_key = ComputeKey();
         PositionSetUp();
       }},
      {"pawns on the first and last ranks", [] { PlacePiece("P@a8"), PlacePiece("p@h1"); }},
      {"FEN with letters that name no piece",
       [] { LoadFenText("rnbqkbnr/ppxppppp/8/8/4Y3/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"); }},
      {"FEN with two kings a side", [] { LoadFenText("k6k/8/8/8/8/8/8/K6K b - - 0 1"); }},
  };
  for (const Step& step : steps) {
    std::string out = Captured(step.act);
    ASSERT_TRUE(PieceSetsMatchBoard()) << step.what;
    ASSERT_TRUE(checker.CheckPosition()) << step.what;
  }
}
