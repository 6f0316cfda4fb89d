#include <gtest/gtest.h>

#include <string>

#include "board/fencheck.h"

// Sound texts pass, with trailing fields missing as a short FEN file has
// them; each broken one is named, whichever field breaks it.
TEST(FenProblem, SoundTextsPassAndEachBrokenFieldIsNamed) {
  const char* const sound[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2",
      "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
      "8/8/8/8/8/8/8/K6k b - - 99 200",
      "8/8/8/8/8/8/8/K6k",             // the other fields take their defaults
      "  8/8/8/8/8/8/8/K6k   w  -  ",  // blanks around and between fields
      "4k3/8/8/8/8/8/8/4K3 w Kq - 0 0",
  };
  for (const char* text : sound) EXPECT_EQ(FenProblem(text), nullptr) << text;

  const char* const broken[] = {
      "",
      "   ",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1",            // seven ranks
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq - 0 1",  // nine ranks
      "rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",     // a short rank
      "rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",   // a long rank
      "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",    // a digit past 8
      "rnbqkbnr/pppppppp/44p/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",  // digits past the rank
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1",    // no such piece
      "rnbq1bnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1",      // no black king
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBKKBNR w kq - 0 1",      // two white kings
      "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",                              // a pawn on the last rank
      "4k3/8/8/8/8/8/8/p3K3 w - - 0 1",                              // and on the first
      "4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1",                       // nine pawns
      "4k3/8/8/8/QQQQQQQQ/QQQQQQQQ/Q7/4K3 w - - 0 1",                // seventeen pieces
      "4k3/8/8/8/8/8/8/4K3 x - - 0 1",
      "4k3/8/8/8/8/8/8/4K3 white - - 0 1",
      "4k3/8/8/8/8/8/8/4K3 w KX - 0 1",
      "4k3/8/8/8/8/8/8/4K3 w KK - 0 1",
      "4k3/8/8/8/8/8/8/4K3 w AHah - 0 1",  // castling files of Chess960
      "4k3/8/8/8/8/8/8/4K3 w - e9 0 1",
      "4k3/8/8/8/8/8/8/4K3 w - e3 0 1",                                  // wrong rank for the side
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e6 0 1",       // no pawn passed e6
      "rnbqkbnr/pppp1ppp/4p3/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2",   // e6 is occupied
      "4k3/4n3/8/4p3/8/8/8/4K3 w - e6 0 2",  // e5 cannot have come from e7: a knight stands there
      "4k3/8/8/8/3P4/8/3P4/4K3 b - d3 0 1",  // nor d4 from d2, where a pawn stands
      "4k3/8/8/8/8/8/8/4K3 w - - x 1",
      "4k3/8/8/8/8/8/8/4K3 w - - 0 -1",
      "4k3/8/8/8/8/8/8/4K3 w - - 0 9999999999",
      "4k3/8/8/8/8/8/8/4K3 w - - 0 1 extra",
  };
  for (const char* text : broken) EXPECT_NE(FenProblem(text), nullptr) << text;

  // A field far longer than any FEN field is refused without being copied.
  std::string long_field(100000, '8');
  EXPECT_NE(FenProblem(long_field.c_str()), nullptr);
}
