#include "search/deeptable.h"

#include "search/ttable.h"

static constexpr int AGE_SHIFT = 2;
static constexpr int AGE_MASK = 63;
// An entry one search older counts as this many plies shallower when a
// victim is chosen.
static constexpr int AGE_WEIGHT = 8;
// A store for the same position keeps a much deeper bound rather than
// overwrite it with a shallow one.
static constexpr int KEEP_DEPTH_MARGIN = 3;

struct DeepBucket {
  DeepEntry entry[DEEP_BUCKET_SIZE];
};
static_assert(sizeof(DeepBucket) == 64, "a bucket is one cache line");

static int search_age;

uint64_t DeepBucketCount() {
  if (tt_base == nullptr || tt_entries <= 0) return 0;
  return static_cast<uint64_t>(tt_entries) * sizeof(TTEntry) / sizeof(DeepBucket);
}

static DeepBucket* BucketOf(uint64_t key) {
  uint64_t count = DeepBucketCount();
  if (count == 0) return nullptr;
  uint64_t index = static_cast<uint64_t>((static_cast<unsigned __int128>(key) * count) >> 64);
  return reinterpret_cast<DeepBucket*>(tt_base) + index;
}

void AgeDeepTable() { search_age = (search_age + 1) & AGE_MASK; }

int ProbeDeep(uint64_t key, DeepEntry* found) {
  DeepBucket* bucket = BucketOf(key);
  if (bucket == nullptr || key == 0) return 0;
  for (DeepEntry& e : bucket->entry) {
    if (e.key == key) {
      *found = e;
      return 1;
    }
  }
  return 0;
}

static int AgeOf(const DeepEntry& e) {
  return (search_age - (e.bound_and_age >> AGE_SHIFT)) & AGE_MASK;
}

int DeepEntryIsCurrent(const DeepEntry& e) { return AgeOf(e) == 0 ? 1 : 0; }

// The entry to overwrite: the position's own, else an empty one, else the
// one that is shallowest once age is counted against it.
static DeepEntry* VictimFor(DeepBucket* bucket, uint64_t key) {
  DeepEntry* victim = &bucket->entry[0];
  int lowest = 1 << 30;
  for (DeepEntry& e : bucket->entry) {
    if (e.key == key) return &e;
    int worth = e.key == 0 ? -(1 << 20) : e.depth - AGE_WEIGHT * AgeOf(e);
    if (worth < lowest) {
      lowest = worth;
      victim = &e;
    }
  }
  return victim;
}

void StoreDeep(uint64_t key, int depth, int bound, int score, Move move) {
  DeepBucket* bucket = BucketOf(key);
  if (bucket == nullptr || key == 0) return;
  DeepEntry* e = VictimFor(bucket, key);
  if (e->key == key) {
    if (move.id == 0) move.id = e->move;
    if (bound != BOUND_EXACT && AgeOf(*e) == 0 && depth + KEEP_DEPTH_MARGIN < e->depth) {
      e->move = move.id;
      return;
    }
  }
  if (score > DEEP_SCORE_LIMIT) score = DEEP_SCORE_LIMIT;
  if (score < -DEEP_SCORE_LIMIT) score = -DEEP_SCORE_LIMIT;
  if (depth > 127) depth = 127;
  if (depth < -128) depth = -128;
  e->key = key;
  e->move = move.id;
  e->score = static_cast<int16_t>(score);
  e->depth = static_cast<int8_t>(depth);
  e->bound_and_age = static_cast<uint8_t>(bound | (search_age << AGE_SHIFT));
}

static constexpr int PERMILLE = 1000;

int DeepPermilleInUse() {
  uint64_t buckets = DeepBucketCount();
  uint64_t wanted = PERMILLE / DEEP_BUCKET_SIZE;
  int sample = static_cast<int>(buckets < wanted ? buckets : wanted);
  if (sample == 0) return 0;
  const DeepBucket* first = reinterpret_cast<const DeepBucket*>(tt_base);
  int used = 0;
  for (int b = 0; b < sample; ++b)
    for (const DeepEntry& e : first[b].entry)
      if (e.key != 0 && AgeOf(e) == 0) ++used;
  return used * PERMILLE / (sample * DEEP_BUCKET_SIZE);
}
