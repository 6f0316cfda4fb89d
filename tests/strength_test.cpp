// Playing levels: how much a level may search, its budgets between the
// anchors, and which of its candidates it may play, mates included.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "platform/settings.h"
#include "search/search.h"
#include "search/strength.h"

namespace {

void SetLevel(int elo) {
  search_mode = SEARCH_TOURNAMENT;
  strength_suspended = 0;
  strength_limited = 1;
  strength_elo = elo;
}

// How often each candidate is played in many draws at the current level.
std::vector<int> Picks(const std::vector<int>& scores, int draws) {
  std::vector<int> picks(scores.size(), 0);
  for (int i = 0; i < draws; ++i) ++picks[ChooseStrengthCandidate(scores.data(), static_cast<int>(scores.size()))];
  return picks;
}

// Every test leaves the engine at full strength, for the tests that share
// its process.
class StrengthLevel : public testing::Test {
 protected:
  void TearDown() override {
    strength_limited = 0;
    strength_elo = STRENGTH_MAX_ELO;
    strength_suspended = 0;
  }
};

}  // namespace

TEST_F(StrengthLevel, HigherLevelsSearchMoreAndFullStrengthHasNoLimit) {
  long long previous = 0;
  for (int elo = STRENGTH_MIN_ELO; elo < STRENGTH_MAX_ELO; elo += 50) {
    SetLevel(elo);
    long long budget = StrengthNodeBudget();
    EXPECT_GT(budget, previous) << elo;
    // Past the rating where errors end, a level weighs no candidates.
    EXPECT_EQ(StrengthCandidateLines(), elo < STRENGTH_ERROR_FREE_ELO ? STRENGTH_CANDIDATES : 1) << elo;
    previous = budget;
  }
  // No level, the top of the range, the classical search and an analysis
  // all search unhindered, one line.
  struct Case {
    int limited, elo, mode, suspended;
  };
  const Case unhindered[] = {{0, STRENGTH_MIN_ELO, SEARCH_TOURNAMENT, 0},
                             {1, STRENGTH_MAX_ELO, SEARCH_TOURNAMENT, 0},
                             {1, STRENGTH_MIN_ELO, SEARCH_CLASSIC, 0},
                             {1, STRENGTH_MIN_ELO, SEARCH_TOURNAMENT, 1}};
  for (const Case& c : unhindered) {
    strength_limited = c.limited;
    strength_elo = c.elo;
    search_mode = c.mode;
    strength_suspended = c.suspended;
    EXPECT_FALSE(StrengthActive());
    EXPECT_EQ(StrengthNodeBudget(), 0);
    EXPECT_EQ(StrengthCandidateLines(), 1);
  }
}

TEST_F(StrengthLevel, ALevelPlaysCloseCandidatesOnlyAndFavoursTheBest) {
  SeedStrengthRandom(12345);
  SetLevel(STRENGTH_MIN_ELO);
  // 80 points to a pawn: the last candidate drops more than a pawn and a
  // half and is never played; the best is played most often.
  std::vector<int> picks = Picks({100, 85, 60, -150}, 4000);
  EXPECT_EQ(picks[3], 0);
  EXPECT_GT(picks[0], picks[1]);
  EXPECT_GT(picks[1], picks[2]);
  EXPECT_GT(picks[2], 0);
  // The best need not be searched first.
  picks = Picks({-20, 40, -300}, 2000);
  EXPECT_GT(picks[1], picks[0]);
  EXPECT_EQ(picks[2], 0);
  // Halfway up to the rating where errors end, a level errs a quarter as
  // much as at the bottom, not half: 20 points behind may be played, 36
  // never (the bottom's margin is 120).
  SetLevel((STRENGTH_MIN_ELO + STRENGTH_ERROR_FREE_ELO) / 2);
  picks = Picks({100, 80, 64}, 2000);
  EXPECT_GT(picks[1], 0);
  EXPECT_EQ(picks[2], 0);
  EXPECT_GT(picks[0], picks[1]);
  // Just below the rating where errors end a level hardly errs: ten points
  // is too much.
  SetLevel(STRENGTH_ERROR_FREE_ELO - 1);
  picks = Picks({100, 90, 95}, 2000);
  EXPECT_EQ(picks[0], 2000);
}

TEST_F(StrengthLevel, MatesAreNeverMissedNorWalkedInto) {
  SeedStrengthRandom(777);
  SetLevel(STRENGTH_MIN_ELO);
  std::vector<int> mating = {40, MATE_SCORE - 3, 35, 30};
  EXPECT_EQ(Picks(mating, 500)[1], 500);
  // Every move but one is mated: the level plays the one that is not.
  std::vector<int> escaping = {3 - MATE_SCORE, 10, 5 - MATE_SCORE};
  EXPECT_EQ(Picks(escaping, 500)[1], 500);
  // A close move that lets a mate in is never chosen, however close the
  // other scores may be.
  std::vector<int> mixed = {0, 4 - MATE_SCORE, -10};
  EXPECT_EQ(Picks(mixed, 500)[1], 0);
}

// Every candidate is mated: a level, like anyone, plays the longest
// defence, whichever line it was searched in.
TEST_F(StrengthLevel, WhenEveryMoveIsMatedTheLongestDefenceIsPlayed) {
  SeedStrengthRandom(31);
  for (int elo : {STRENGTH_MIN_ELO, 1600, STRENGTH_ERROR_FREE_ELO - 1, STRENGTH_MAX_ELO - 1}) {
    SetLevel(elo);
    EXPECT_EQ(Picks({3 - MATE_SCORE, 9 - MATE_SCORE, 5 - MATE_SCORE, 7 - MATE_SCORE}, 500)[1], 500) << elo;
    EXPECT_EQ(Picks({11 - MATE_SCORE, 1 - MATE_SCORE, 9 - MATE_SCORE}, 500)[0], 500) << elo;
  }
}

// The top of the range is full strength itself, not a level with a large
// budget: a GUI's slider pushed to its end plays as well as the engine can.
// One point below, the level searches by a budget that is the largest of
// the range and still finite.
TEST_F(StrengthLevel, TheTopOfTheRangeIsFullStrengthAndJustBelowItIsALevel) {
  SetLevel(STRENGTH_MAX_ELO);
  EXPECT_FALSE(StrengthActive());
  EXPECT_EQ(StrengthNodeBudget(), 0);
  EXPECT_EQ(StrengthCandidateLines(), 1);
  SetLevel(STRENGTH_MAX_ELO - 1);
  EXPECT_TRUE(StrengthActive());
  const long long below_top = StrengthNodeBudget();
  EXPECT_GT(below_top, 0);
  EXPECT_EQ(StrengthCandidateLines(), 1);
  SetLevel(STRENGTH_MAX_ELO - 100);
  EXPECT_LT(StrengthNodeBudget(), below_top);
}

// Between two anchors the budget is log-linear in Elo: halfway it is the
// geometric mean of the two anchors' budgets, a share t of the way it is
// low^(1-t) * high^t; at an anchor, the anchor's own budget.
TEST_F(StrengthLevel, BudgetsBetweenAnchorsAreGeometric) {
  ASSERT_GE(level_anchor_count, 2);
  EXPECT_EQ(level_anchors[0].elo, STRENGTH_MIN_ELO);
  EXPECT_EQ(level_anchors[level_anchor_count - 1].elo, STRENGTH_MAX_ELO);
  for (int i = 0; i + 1 < level_anchor_count; ++i) {
    const LevelAnchor& low = level_anchors[i];
    const LevelAnchor& high = level_anchors[i + 1];
    ASSERT_EQ((high.elo - low.elo) % 2, 0) << "anchors " << low.elo << " and " << high.elo;
    SetLevel(low.elo);
    EXPECT_NEAR(static_cast<double>(StrengthNodeBudget()), low.nodes, 1.0) << low.elo;
    SetLevel((low.elo + high.elo) / 2);
    EXPECT_NEAR(static_cast<double>(StrengthNodeBudget()), std::sqrt(low.nodes * high.nodes), 1.0) << strength_elo;
    SetLevel(low.elo + (high.elo - low.elo) / 4);
    const double t = static_cast<double>(strength_elo - low.elo) / (high.elo - low.elo);
    EXPECT_NEAR(static_cast<double>(StrengthNodeBudget()), std::pow(low.nodes, 1 - t) * std::pow(high.nodes, t), 1.0)
        << strength_elo;
  }
}

TEST_F(StrengthLevel, TheSameSeedGivesTheSameGames) {
  SetLevel(STRENGTH_MIN_ELO);
  std::vector<int> first, second;
  SeedStrengthRandom(99);
  for (int i = 0; i < 50; ++i) first.push_back(ChooseStrengthCandidate(std::vector<int>{10, 5, 0, -5}.data(), 4));
  SeedStrengthRandom(99);
  for (int i = 0; i < 50; ++i) second.push_back(ChooseStrengthCandidate(std::vector<int>{10, 5, 0, -5}.data(), 4));
  EXPECT_EQ(first, second);
  EXPECT_GT(std::set<int>(first.begin(), first.end()).size(), 1u);
}
