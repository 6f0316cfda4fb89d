// The tournament search's view of the transposition table memory: entries
// that keep a depth, a bound, a best move and the static score, four to a
// bucket, replacing shallow and old entries before deep and current ones.
// It lives in the same block as the horizon table (one search is active for
// the whole run), is cleared with it, and is sized from the same setting.
#pragma once

#include <cstdint>

#include "board/defs.h"

// What a probe finds. The move is kept as its squares and promotion only
// (MoveCode): the caller matches it against the moves it generated.
struct DeepEntry {
  uint16_t move;
  int16_t score;
  int16_t eval;  // NO_TABLE_EVAL when the side to move was in check
  int8_t depth;
  uint8_t bound_and_age;  // bound kind in the low two bits, search age above
};

constexpr int DEEP_BUCKET_SIZE = 4;
constexpr int DEEP_SCORE_LIMIT = 32000;  // scores are kept in 16 bits
constexpr int NO_TABLE_EVAL = -32768;

inline int DeepBound(const DeepEntry& e) { return e.bound_and_age & 3; }
// The squares and promotion piece of a move, 0 for no move.
inline uint16_t MoveCode(Move move) {
  if (move.id == 0) return 0;
  return static_cast<uint16_t>((move.from & 63) | (move.to & 63) << 6 | (move.promote & 7) << 12);
}

// Starts a new search: entries of earlier searches become the first to go.
void AgeDeepTable();
// The number of buckets the table memory holds (0 when there is none).
uint64_t DeepBucketCount();
// Starts loading the bucket of `key` into the cache, for a probe soon.
void PrefetchDeep(uint64_t key);
// Copies the entry of `key` into *found and answers 1, or answers 0.
int ProbeDeep(uint64_t key, DeepEntry* found);
// The permille of the first entries (a thousand, or all of a smaller
// table) that the current search has written.
int DeepPermilleInUse();
// Whether the entry was written by the current search (since the last
// AgeDeepTable).
int DeepEntryIsCurrent(const DeepEntry& e);
void StoreDeep(uint64_t key, int depth, int bound, int score, Move move, int eval = NO_TABLE_EVAL);
