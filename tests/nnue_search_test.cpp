// The tournament search evaluating with the net: the sums each node of the
// line carries equal a fresh count through every kind of move and passed
// turn the search makes (the sanitizer build also checks this at every
// evaluation of a real search), and a search with the net plays.
#include <gtest/gtest.h>

#include <vector>

#include "board/attack.h"
#include "board/board.h"
#include "board/chess960.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "engine_setup.h"
#include "eval/nnue.h"
#include "platform/settings.h"
#include "search/driver.h"
#include "search/newgame.h"
#include "search/search.h"
#include "search/searchthread.h"
#include "search/tsearch.h"

namespace {

bool SameSums(const NetAccumulator& a, const NetAccumulator& b) {
  for (int p = 0; p < 2; ++p)
    for (int i = 0; i < NetHiddenSize(); ++i)
      if (a.values[p][i] != b.values[p][i]) return false;
  return true;
}

class NetSearch : public testing::Test {
 protected:
  void SetUp() override {
    InitEngineForTests();
    saved_mode_ = search_mode;
    saved_eval_ = tournament_eval;
    search_mode = SEARCH_TOURNAMENT;
    tournament_eval = EVAL_NNUE;
  }
  void TearDown() override {
    search_mode = saved_mode_;
    tournament_eval = saved_eval_;
    max_depth = DEFAULT_MAX_DEPTH;
    time_limit_ms = DEFAULT_TIME_LIMIT_MS;
  }
  int saved_mode_ = 0;
  int saved_eval_ = 0;
};

const char* const kStarts[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",  // castles both ways
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",        // en passant
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",                              // promotions of every kind
};

}  // namespace

// Down random lines of the search's own moves and passed turns, and back to
// the root, each node's sums equal the position's fresh count.
TEST_F(NetSearch, LineSumsEqualAFreshCount) {
  unsigned state = 99;
  std::vector<std::string> fens(std::begin(kStarts), std::end(kStarts));
  // A Chess960 start whose castles put the king on its rook's square.
  fens.push_back("");
  for (const std::string& fen : fens) {
    if (fen.empty()) {
      chess960 = 1;
      SetUpChess960Start(959, 1);
    } else {
      LoadFenText(fen);
    }
    ply = 0;
    RefreshNetAccumulator(&this_thread.accumulators[0]);
    for (int walk = 0; walk < 40; ++walk) {
      int made = 0;
      for (int step = 0; step < 12; ++step) {
        state = state * 1103515245u + 12345u;
        if ((state >> 16) % 7 == 0 && !InCheck(side)) {
          ASSERT_TRUE(MakeLineNullMove());
        } else {
          GenerateMoves();
          std::vector<Move> moves;
          for (int i = ply_first[ply]; i < ply_end[ply]; ++i) moves.push_back(move_list[i].move);
          bool done = false;
          for (size_t k = 0; k < moves.size() && !done; ++k) {
            Move m = moves[(k + (state >> 8)) % moves.size()];
            done = MakeLineMove(m);
          }
          if (!done) break;
        }
        ++made;
        NetAccumulator fresh;
        RefreshNetAccumulatorPortable(&fresh);
        ASSERT_TRUE(SameSums(fresh, this_thread.accumulators[ply])) << fen << " walk " << walk << " ply " << ply;
      }
      for (; made > 0; --made) {
        if (undo_stack[hply - 1].move.id == 0)
          TakeBackNullMove();
        else
          TakeBack();
      }
      ASSERT_EQ(ply, 0);
    }
  }
  chess960 = 0;
  NewGame(1);
}

// The search plays with the net: legal moves from every start, and with the
// material-only built-in net, the free queen.
TEST_F(NetSearch, PlaysWithTheNet) {
  for (const char* fen : kStarts) {
    LoadFenText(fen);
    max_depth = 7;
    SearchBestMove(OUTPUT_SILENT);
    EXPECT_EQ(IsGeneratedLegalMove(pv[0][0]), 1) << fen;
    ply = 0;
  }
  UseBuiltInNet();
  LoadFenText("4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1");
  max_depth = 5;
  SearchBestMove(OUTPUT_SILENT);
  EXPECT_STREQ(MoveToText(pv[0][0]), "d2d5");
}
