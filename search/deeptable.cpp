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

// An entry is two words: the data, and the key mixed with the data. A slot
// whose words disagree (half of it overwritten, or written by another search
// thread between the two reads) then fails the key test instead of giving
// one position's score to another. Every thread reads and writes the words
// one at a time as relaxed atomics, so a read never sees half a word, and
// each use works on the one copy it read.
struct DeepSlot {
  uint64_t check;
  uint64_t data;
};
struct DeepBucket {
  DeepSlot slot[DEEP_BUCKET_SIZE];
};
static_assert(sizeof(DeepBucket) == 64, "a bucket is one cache line");

static int search_age;

static inline uint64_t Mix(uint64_t data) { return data * 0x9E3779B97F4A7C15ull; }
static inline uint64_t KeyOf(const DeepSlot& s) { return s.check ^ Mix(s.data); }

static inline DeepSlot LoadSlot(const DeepSlot& s) {
  return DeepSlot{__atomic_load_n(&s.check, __ATOMIC_RELAXED), __atomic_load_n(&s.data, __ATOMIC_RELAXED)};
}

static inline void WriteSlot(DeepSlot* s, uint64_t key, uint64_t data) {
  __atomic_store_n(&s->data, data, __ATOMIC_RELAXED);
  __atomic_store_n(&s->check, key ^ Mix(data), __ATOMIC_RELAXED);
}

static inline uint64_t Pack(const DeepEntry& e) {
  return static_cast<uint64_t>(e.move) | static_cast<uint64_t>(static_cast<uint16_t>(e.score)) << 16 |
         static_cast<uint64_t>(static_cast<uint16_t>(e.eval)) << 32 |
         static_cast<uint64_t>(static_cast<uint8_t>(e.depth)) << 48 | static_cast<uint64_t>(e.bound_and_age) << 56;
}

static inline DeepEntry Unpack(uint64_t data) {
  DeepEntry e;
  e.move = static_cast<uint16_t>(data);
  e.score = static_cast<int16_t>(static_cast<uint16_t>(data >> 16));
  e.eval = static_cast<int16_t>(static_cast<uint16_t>(data >> 32));
  e.depth = static_cast<int8_t>(static_cast<uint8_t>(data >> 48));
  e.bound_and_age = static_cast<uint8_t>(data >> 56);
  return e;
}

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

void PrefetchDeep(uint64_t key) {
  if (DeepBucketCount() != 0) __builtin_prefetch(BucketOf(key));
}

// An empty slot is all zeros: its key reads as 0, which no position has.
int ProbeDeep(uint64_t key, DeepEntry* found) {
  DeepBucket* bucket = BucketOf(key);
  if (bucket == nullptr || key == 0) return 0;
  for (const DeepSlot& slot : bucket->slot) {
    const DeepSlot s = LoadSlot(slot);
    if (KeyOf(s) == key) {
      *found = Unpack(s.data);
      return 1;
    }
  }
  return 0;
}

static int AgeOf(uint8_t bound_and_age) { return (search_age - (bound_and_age >> AGE_SHIFT)) & AGE_MASK; }

int DeepEntryIsCurrent(const DeepEntry& e) { return AgeOf(e.bound_and_age) == 0 ? 1 : 0; }

// The slot to overwrite: the position's own, else an empty one, else the
// one that is shallowest once age is counted against it. *read is the
// slot's words as this choice read them.
static DeepSlot* VictimFor(DeepBucket* bucket, uint64_t key, DeepSlot* read) {
  DeepSlot* victim = &bucket->slot[0];
  int lowest = 1 << 30;
  for (DeepSlot& slot : bucket->slot) {
    const DeepSlot s = LoadSlot(slot);
    uint64_t slot_key = KeyOf(s);
    if (slot_key == key) {
      *read = s;
      return &slot;
    }
    DeepEntry e = Unpack(s.data);
    int worth = slot_key == 0 ? -(1 << 20) : e.depth - AGE_WEIGHT * AgeOf(e.bound_and_age);
    if (worth < lowest) {
      lowest = worth;
      victim = &slot;
      *read = s;
    }
  }
  return victim;
}

static inline int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

void StoreDeep(uint64_t key, int depth, int bound, int score, Move move, int eval) {
  DeepBucket* bucket = BucketOf(key);
  if (bucket == nullptr || key == 0) return;
  // VictimFor always fills it (the first slot's worth is below any start);
  // zeroed so that no compiler takes it for read unset.
  DeepSlot read{};
  DeepSlot* s = VictimFor(bucket, key, &read);
  DeepEntry e;
  e.move = MoveCode(move);
  if (KeyOf(read) == key) {
    DeepEntry old = Unpack(read.data);
    if (e.move == 0) e.move = old.move;
    if (eval == NO_TABLE_EVAL) eval = old.eval;
    if (bound != BOUND_EXACT && AgeOf(old.bound_and_age) == 0 && depth + KEEP_DEPTH_MARGIN < old.depth) {
      old.move = e.move;
      WriteSlot(s, key, Pack(old));
      return;
    }
  }
  e.score = static_cast<int16_t>(Clamp(score, -DEEP_SCORE_LIMIT, DEEP_SCORE_LIMIT));
  e.eval = static_cast<int16_t>(eval == NO_TABLE_EVAL ? NO_TABLE_EVAL : Clamp(eval, -DEEP_SCORE_LIMIT, DEEP_SCORE_LIMIT));
  e.depth = static_cast<int8_t>(Clamp(depth, -128, 127));
  e.bound_and_age = static_cast<uint8_t>(bound | (search_age << AGE_SHIFT));
  WriteSlot(s, key, Pack(e));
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
    for (const DeepSlot& slot : first[b].slot) {
      const DeepSlot s = LoadSlot(slot);
      if (KeyOf(s) != 0 && AgeOf(Unpack(s.data).bound_and_age) == 0) ++used;
    }
  return used * PERMILLE / (sample * DEEP_BUCKET_SIZE);
}
