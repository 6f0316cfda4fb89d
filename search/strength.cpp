#include "search/strength.h"

#include <cmath>

#include "platform/check.h"
#include "platform/settings.h"
#include "search/limits.h"
#include "search/score.h"

int strength_limited;
int strength_elo = STRENGTH_MAX_ELO;
int strength_suspended;
int full_strength_eval = EVAL_CLASSIC;

// Up to the rating where errors end the budgets stay small: errors, not
// nodes, make those levels weak. Above it Stockfish's scale asks for nodes
// fast: the level at 2100 searches some thirty times as much as the one at
// 1850. Just below the top the budget is about twice the nodes full
// strength spends on an average move of a ten-second game, since a level
// starts no iteration past half its budget and so mostly spends far less.
const LevelAnchor level_anchors[] = {{STRENGTH_MIN_ELO, 1600.0},
                                     {1600, 2700.0},
                                     {STRENGTH_ERROR_FREE_ELO, 3200.0},
                                     {2000, 40000.0},
                                     {2100, 100000.0},
                                     {STRENGTH_MAX_ELO, 800000.0}};
const int level_anchor_count = sizeof level_anchors / sizeof level_anchors[0];
// At the bottom of the range a candidate may be up to this many points
// (80 to a pawn) worse than the best and still be played; the chance of a
// candidate falls by e for every TEMPERATURE points it is worse. Both
// shrink to nothing at STRENGTH_ERROR_FREE_ELO, with the square of the
// distance from it.
static constexpr double MARGIN_AT_MIN_ELO = 120.0;
static constexpr double TEMPERATURE_AT_MIN_ELO = 45.0;

// xorshift64*: quick, and apart from the book's generator, whose sequence
// the book format fixes. Its state must never be zero.
static constexpr uint64_t DEFAULT_SEED = 0x9E3779B97F4A7C15ULL;
static constexpr uint64_t XORSHIFT_MULTIPLIER = 0x2545F4914F6CDD1DULL;
// A double holds 53 bits exactly: the top 53 bits of a draw over 2^53.
static constexpr int UNIT_BITS = 53;
static uint64_t random_state = DEFAULT_SEED;

void SeedStrengthRandom(uint64_t seed) { random_state = seed != 0 ? seed : DEFAULT_SEED; }

static uint64_t NextRandom64() {
  random_state ^= random_state >> 12;
  random_state ^= random_state << 25;
  random_state ^= random_state >> 27;
  return random_state * XORSHIFT_MULTIPLIER;
}

// A uniform number in [0, 1).
static double RandomUnit() {
  return static_cast<double>(NextRandom64() >> (64 - UNIT_BITS)) / std::ldexp(1.0, UNIT_BITS);
}

// A rating at the top of the range is full strength, limited or not.
static bool LevelAskedFor() { return strength_limited && strength_elo < STRENGTH_MAX_ELO; }

bool StrengthActive() { return LevelAskedFor() && !strength_suspended && search_mode == SEARCH_TOURNAMENT; }

void SettleLevelEvaluation() { tournament_eval = LevelAskedFor() ? LEVEL_EVAL : full_strength_eval; }

// 1 at the bottom of the range, 0 from the rating where errors end, and
// the square of the distance between: halfway a level errs a quarter as much
// as at the bottom. Games against Stockfish's levels showed that errors
// falling off in step with the rating kept the middle levels far below
// their ratings, whatever their nodes.
static double Weakness() {
  if (strength_elo >= STRENGTH_ERROR_FREE_ELO) return 0.0;
  double distance = static_cast<double>(STRENGTH_ERROR_FREE_ELO - strength_elo) /
                    (STRENGTH_ERROR_FREE_ELO - STRENGTH_MIN_ELO);
  return distance * distance;
}

long long StrengthNodeBudget() {
  if (!StrengthActive()) return 0;
  int upper = 1;
  while (upper < level_anchor_count - 1 && level_anchors[upper].elo <= strength_elo) ++upper;
  const LevelAnchor& low = level_anchors[upper - 1];
  const LevelAnchor& high = level_anchors[upper];
  double share = static_cast<double>(strength_elo - low.elo) / (high.elo - low.elo);
  return static_cast<long long>(low.nodes * std::pow(high.nodes / low.nodes, share));
}

int StrengthCandidateLines() { return StrengthActive() && Weakness() > 0.0 ? STRENGTH_CANDIDATES : 1; }

int ChooseStrengthCandidate(const int* scores, int count) {
  CHECK_INVARIANT(count >= 1 && count <= MAX_MULTIPV, "strength");
  int best = 0;
  for (int i = 1; i < count; ++i)
    if (scores[i] > scores[best]) best = i;
  // A mate either way is seen by anyone who looks that far: a level plays
  // the mate it found and never walks into one it saw.
  if (IsMateScore(scores[best])) return best;
  // Errors fade as the rating rises: the search judges well enough
  // even on few nodes that errors, more than nodes, keep a level weak.
  double weakness = Weakness();
  double margin = MARGIN_AT_MIN_ELO * weakness;
  double temperature = TEMPERATURE_AT_MIN_ELO * weakness;
  if (temperature <= 0.0) return best;
  double weights[MAX_MULTIPV];
  int limit = count < MAX_MULTIPV ? count : MAX_MULTIPV;
  double total = 0.0;
  for (int i = 0; i < limit; ++i) {
    double loss = scores[best] - scores[i];
    weights[i] = IsMateScore(scores[i]) || loss > margin ? 0.0 : std::exp(-loss / temperature);
    total += weights[i];
  }
  double pick = RandomUnit() * total;
  for (int i = 0; i < limit; ++i) {
    if (weights[i] <= 0.0) continue;
    if (pick < weights[i]) return i;
    pick -= weights[i];
  }
  return best;
}
