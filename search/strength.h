// Playing levels for people: the tournament search made weaker the way
// people lose games, by looking less far and now and then choosing a move a
// little worse than the best, never by an illegal or absurd move or by
// wasting the clock.
#pragma once

#include <cstdint>

#include "platform/settings.h"

// The levels' range on the scale of Elo ratings, calibrated in games against
// Stockfish's own levels; the top is the engine at full strength, which
// plays there on that scale in games of 10 s + 0.1 s a move.
constexpr int STRENGTH_MIN_ELO = 1350;
constexpr int STRENGTH_MAX_ELO = 2250;
// Misjudgement fades out by this rating: the levels above it play the best
// move they find and only look less far than full strength.
constexpr int STRENGTH_ERROR_FREE_ELO = 1850;
// Candidate moves a level weighs at its root.
constexpr int STRENGTH_CANDIDATES = 4;

// The nodes a move gets at a few levels, set by games against other
// engines' levels, in rising order of Elo; between two of them the budget
// grows geometrically, each step of Elo buying the same factor of nodes.
struct LevelAnchor {
  int elo;
  double nodes;
};
extern const LevelAnchor level_anchors[];
extern const int level_anchor_count;

// Whether a level is asked for, and which (always within the range).
extern int strength_limited;
extern int strength_elo;
// Set while an analysis runs: an analysis is never weakened.
extern int strength_suspended;

// The levels were calibrated in games the tapered evaluation played, so a
// level plays it whatever the tournament search evaluates with at full
// strength: the INI file's or the interface's choice, kept here.
constexpr int LEVEL_EVAL = EVAL_TAPERED;
extern int full_strength_eval;
// Sets tournament_eval to what the level asked for plays: LEVEL_EVAL at a
// level, full_strength_eval without one. Called whenever either changes.
void SettleLevelEvaluation();

// Whether the next search plays at a level below full strength.
bool StrengthActive();
// The level's nodes for one move (0: no limit).
long long StrengthNodeBudget();
// How many root moves the level searches as candidates (1: only the best).
int StrengthCandidateLines();
// The candidate a level plays: scores[0] is the best line's score, the
// others in the order searched, all from the mover's point of view. Returns
// an index into scores.
int ChooseStrengthCandidate(const int* scores, int count);
void SeedStrengthRandom(uint64_t seed);
