#include "eval/nnue_material.h"

#include <cstdint>

#include "board/defs.h"

namespace {

// Each piece type has a pair of neurons: bias B plus and minus u per piece
// of the difference d (own count minus the opponent's). With activation
// x^2, (B + u d)^2 - (B - u d)^2 = 4 B u d exactly while both stay inside
// [0, QA]: B = 153 and u <= 10 hold that for |d| <= 10, every count a game
// can reach. B = 153 = 9 * 17 lets 4 B u o (o the output weight) be a
// whole multiple of QA * QA * QB / SCALE for every value below, so that
// the division by QA and the scale leave no remainder.
constexpr int PAIR_BIAS = 153;

struct PieceTerm {
  int piece;
  int points;
  int step;  // u, the accumulator step per piece
};

constexpr PieceTerm TERMS[] = {
    {PAWN, 80, 10}, {KNIGHT, 260, 5}, {BISHOP, 260, 5}, {ROOK, 400, 10}, {QUEEN, 800, 10},
};

constexpr int SCALE_DIVISOR = NET_QA * NET_QA * NET_QB / NET_SCALE;
static_assert(SCALE_DIVISOR * NET_SCALE == NET_QA * NET_QA * NET_QB, "the divisor is whole");

constexpr int OutputWeight(const PieceTerm& t) { return t.points * SCALE_DIVISOR / (4 * PAIR_BIAS * t.step); }

constexpr bool TermsExact() {
  for (const PieceTerm& t : TERMS)
    if (4 * PAIR_BIAS * t.step * OutputWeight(t) != t.points * SCALE_DIVISOR || OutputWeight(t) > INT16_MAX)
      return false;
  return true;
}
static_assert(TermsExact(), "each pair gives its points exactly");

constexpr char PROVENANCE[] =
    "material-only starting net, not trained: pawn 80, knight 260, bishop 260, rook 400, queen 800 points; "
    "each piece type a pair of neurons (bias 153, step +-u per piece of the count difference) whose squared "
    "activations differ by the material balance exactly; side to move's half only, output bias 0. "
    "Made by varnholt_material_net (eval/nets/make_material_net.cpp) from eval/nnue_material.cpp.";

}  // namespace

NetParameters MaterialNetParameters() {
  NetParameters p = EmptyNetParameters(MATERIAL_NET_HIDDEN);
  int neuron = 0;
  for (const PieceTerm& t : TERMS) {
    int plus = neuron++;
    int minus = neuron++;
    for (int relative = 0; relative < 2; ++relative) {
      // The own pieces count up, the opponent's down.
      int sign = relative == 0 ? 1 : -1;
      for (int s = 0; s < SQUARE_COUNT; ++s) {
        int feature = relative * (NET_FEATURES / 2) + (t.piece - 1) * SQUARE_COUNT + s;
        p.feature_weights[feature * MATERIAL_NET_HIDDEN + plus] = static_cast<int16_t>(sign * t.step);
        p.feature_weights[feature * MATERIAL_NET_HIDDEN + minus] = static_cast<int16_t>(-sign * t.step);
      }
    }
    p.feature_bias[plus] = PAIR_BIAS;
    p.feature_bias[minus] = PAIR_BIAS;
    p.output_weights[plus] = static_cast<int16_t>(OutputWeight(t));
    p.output_weights[minus] = static_cast<int16_t>(-OutputWeight(t));
  }
  p.provenance = PROVENANCE;
  return p;
}
