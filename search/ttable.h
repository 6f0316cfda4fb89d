// The transposition table of horizon results, keyed by position key and
// expiring by game half-move count.
#pragma once

#include <cstdint>

#include "platform/settings.h"

enum BoundKind : int { BOUND_EXACT = 0, BOUND_UPPER = 1, BOUND_LOWER = 2 };

struct TTEntry {
  uint64_t key;
  int hply;
  int kind;
  int score;
  int reserved;
};
static_assert(sizeof(TTEntry) == 24, "entries are sized at 24 bytes");

constexpr int TT_NO_SCORE = -900000000;
extern int tt_entries;
extern TTEntry* tt_base;
extern int TTablePeeks;
extern int TTableHits;
extern int TTableMisses;

// The console and its INI file count the table in megabytes of 10^6 bytes;
// UCI's Hash, as GUIs mean it, in mebibytes.
constexpr long long BYTES_PER_MIB = 1LL << 20;

void AllocateTable();
// A new, cleared table of size_mb megabytes in place of the current one,
// silently. Returns 0, the current table kept, when the size gives no
// usable table or the memory is refused.
int ResizeTable(int size_mb);
// The same for a table of `bytes`, rounded down to whole entries; the
// console's tt_size_mb is left as it was.
int ResizeTableBytes(long long bytes);
// The bytes the table's entries take.
long long TableBytes();
void ClearTable();
void FreeTable();
int ProbeTable(uint64_t key, int node_hply, int alpha, int beta);
void StoreTable(uint64_t key, int node_hply, int kind, int score);
// key % tt_entries without a division, which costs more than the rest of a
// probe: with m = 2^128 / tt_entries rounded up, the low 128 bits of m * key
// times tt_entries, shifted right by 128, is the remainder exactly for every
// 64-bit key and every divisor below 2^32.
extern unsigned __int128 tt_reciprocal;
extern uint64_t tt_reciprocal_divisor;
void SetTableReciprocal();

inline uint64_t SlotIndex(uint64_t key) {
  uint64_t d = static_cast<uint64_t>(tt_entries);
  if (d != tt_reciprocal_divisor) SetTableReciprocal();
  unsigned __int128 low = tt_reciprocal * key;
  unsigned __int128 bottom = (low & ~uint64_t{0}) * static_cast<unsigned __int128>(d);
  unsigned __int128 top = (low >> 64) * static_cast<unsigned __int128>(d);
  return static_cast<uint64_t>((top + (bottom >> 64)) >> 64);
}

// Asks the processor to start loading the entry of `key`, so that a probe
// soon after finds it in the cache.
inline void PrefetchTable(uint64_t key) { __builtin_prefetch(&tt_base[SlotIndex(key)]); }
// The permille of the first entries (a thousand, or all of a smaller table)
// that hold a result still of use at game half-move `from_hply`.
int TablePermilleInUse(int from_hply);
void PrintTableStats();
void ClearTableStats();
void PrintTableOccupancy();
