// The tournament search's view of the transposition table memory: entries
// that keep a depth, a bound and a best move, four to a bucket, replacing
// shallow and old entries before deep and current ones. It lives in the
// same block as the horizon table (one search is active for the whole run),
// is cleared with it, and is sized from the same setting.
#pragma once

#include <cstdint>

#include "board/defs.h"

struct DeepEntry {
  uint64_t key;
  uint32_t move;
  int16_t score;
  int8_t depth;
  uint8_t bound_and_age;  // bound kind in the low two bits, search age above
};
static_assert(sizeof(DeepEntry) == 16, "four entries share a 64-byte bucket");

constexpr int DEEP_BUCKET_SIZE = 4;
constexpr int DEEP_SCORE_LIMIT = 32000;  // scores are kept in 16 bits

inline int DeepBound(const DeepEntry& e) { return e.bound_and_age & 3; }

// Starts a new search: entries of earlier searches become the first to go.
void AgeDeepTable();
// The number of buckets the table memory holds (0 when there is none).
uint64_t DeepBucketCount();
// Copies the entry of `key` into *found and answers 1, or answers 0.
int ProbeDeep(uint64_t key, DeepEntry* found);
// The permille of the first entries (a thousand, or all of a smaller
// table) that the current search has written.
int DeepPermilleInUse();
// Whether the entry was written by the current search (since the last
// AgeDeepTable).
int DeepEntryIsCurrent(const DeepEntry& e);
void StoreDeep(uint64_t key, int depth, int bound, int score, Move move);
