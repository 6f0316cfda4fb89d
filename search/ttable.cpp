/*
 * Maps each position key to one slot, the key modulo the entry count, and keeps a single result
 * there. A probe uses the slot only when the full key matches and the stored half-move limit has
 * not passed, while a store overwrites whatever is in it. tt_base and tt_entries describe the same
 * block and change together on a resize; the table must exist before the first probe, which makes
 * no null check. Clearing it also clears the move history.
 */
#include "search/ttable.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "platform/memory.h"
#include "search/history.h"

int tt_entries;
TTEntry* tt_base;
int TTablePeeks;
int TTableHits;
int TTableMisses;

static constexpr double BYTES_PER_MB = 1000000.0;
static constexpr int OCCUPANCY_HALF_WINDOW = 20;

static void AllocationFailed() {
  std::printf("Transposition table memory allocation failed!!!\n");
  std::fflush(stdout);
  std::exit(1);
}

// Computed in double, so that a large size cannot overflow before IsUsableSize has seen it: 24 MB
// gives 24,000,000 / 24 = 1,000,000 entries.
static double EntriesFor(int size_mb) { return static_cast<double>(size_mb) * BYTES_PER_MB / sizeof(TTEntry); }

// A size that gives no slot, or more slots than an int counts, cannot serve
// as a table: it is refused like memory the machine cannot give.
static bool IsUsableSize(double entries) { return entries >= 1.0 && entries <= static_cast<double>(INT_MAX); }

void AllocateTable() {
  double entries = EntriesFor(tt_size_mb);
  if (!IsUsableSize(entries)) {
    std::printf("A table of %d MB is not usable.\n", tt_size_mb);
    AllocationFailed();
  }
  tt_entries = static_cast<int>(entries);
  tt_base = static_cast<TTEntry*>(AllocateLargeBlock(static_cast<size_t>(tt_entries) * sizeof(TTEntry)));
  if (tt_base == nullptr) AllocationFailed();
  std::printf("Transposition table memory allocated.\n");
  std::printf("Table size: %d\tTable memory footprint: %d MB\n", tt_entries, tt_size_mb);
}

// A cleared table of `entries` in place of the current one; 0, the
// current one kept, when that is no usable size or the memory is refused.
static int ReplaceTable(double entries) {
  if (!IsUsableSize(entries)) return 0;
  int count = static_cast<int>(entries);
  auto* table = static_cast<TTEntry*>(AllocateLargeBlock(static_cast<size_t>(count) * sizeof(TTEntry)));
  if (table == nullptr) return 0;
  // The old block goes only once the new one is in hand, so a refusal loses nothing. ClearTable
  // works on tt_base and tt_entries and must come after both are set.
  FreeLargeBlock(tt_base);
  tt_base = table;
  tt_entries = count;
  ClearTable();
  return 1;
}

int ResizeTable(int size_mb) {
  if (!ReplaceTable(EntriesFor(size_mb))) return 0;
  tt_size_mb = size_mb;
  return 1;
}

int ResizeTableBytes(long long bytes) {
  if (bytes < 0) return 0;
  return ReplaceTable(static_cast<double>(bytes / static_cast<long long>(sizeof(TTEntry))));
}

long long TableBytes() {
  return tt_base == nullptr ? 0 : static_cast<long long>(tt_entries) * static_cast<long long>(sizeof(TTEntry));
}

void ClearTable() {
  ClearMoveHistory();
  if (tt_base != nullptr)
    std::memset(static_cast<void*>(tt_base), 0, static_cast<size_t>(tt_entries) * sizeof(TTEntry));
}

// tt_entries keeps its old count, so the null tt_base is what tells ClearTable, TableBytes and
// TablePermilleInUse that there is no table.
void FreeTable() {
  FreeLargeBlock(tt_base);
  tt_base = nullptr;
  std::printf("Transposition table memory freed.\n");
}

unsigned __int128 tt_reciprocal;
uint64_t tt_reciprocal_divisor;

void SetTableReciprocal() {
  tt_reciprocal_divisor = static_cast<uint64_t>(tt_entries);
  // A table without entries is never probed; keep the arithmetic defined.
  uint64_t d = tt_reciprocal_divisor > 0 ? tt_reciprocal_divisor : 1;
  // Dividing 2^128 - 1 and adding 1 gives 2^128 / d rounded up. With d = 1 the sum wraps to 0, and
  // SlotIndex then yields 0, the only slot.
  tt_reciprocal = ~static_cast<unsigned __int128>(0) / d + 1;
}

static inline TTEntry& Slot(uint64_t key) { return tt_base[SlotIndex(key)]; }

// A bound answers only if it settles the window, and then the window's edge is returned, not the
// stored score: an upper bound of 30 with alpha 50 returns 50. An entry stored with hply 40 serves
// nodes up to half-move 40 and none later.
int ProbeTable(uint64_t key, int node_hply, int alpha, int beta) {
  ++TTablePeeks;
  const TTEntry& e = Slot(key);
  if (e.key == key && node_hply <= e.hply) {
    if (e.kind == BOUND_EXACT) {
      ++TTableHits;
      return e.score;
    }
    if (e.kind == BOUND_UPPER && alpha >= e.score) {
      ++TTableHits;
      return alpha;
    }
    if (e.kind == BOUND_LOWER && e.score >= beta) {
      ++TTableHits;
      return beta;
    }
  }
  ++TTableMisses;
  return TT_NO_SCORE;
}

void StoreTable(uint64_t key, int node_hply, int kind, int score) {
  TTEntry& e = Slot(key);
  e.key = key;
  e.hply = node_hply;
  e.kind = kind;
  e.score = score;
  e.reserved = 0;
}

void PrintTableStats() {
  std::printf("TTablePeeks: %d, TTableHits: %d, TTableMisses: %d\n", TTablePeeks, TTableHits,
              TTableMisses);
}

void ClearTableStats() {
  TTablePeeks = 0;
  TTableHits = 0;
  TTableMisses = 0;
}

void PrintTableOccupancy() {
  // The window runs from hply - 20 up to but excluding hply + 20, cut off at 0, so h - lo stays
  // below the 40 counters: hply 5 gives 0 to 24.
  int lo = hply - OCCUPANCY_HALF_WINDOW > 0 ? hply - OCCUPANCY_HALF_WINDOW : 0;
  int hi = hply + OCCUPANCY_HALF_WINDOW;
  int counts[2 * OCCUPANCY_HALF_WINDOW] = {};
  int total = 0;
  // One pass instead of one per value: the counts are the same.
  for (int i = 0; i < tt_entries; ++i) {
    const TTEntry& e = tt_base[i];
    if (e.key != 0 && e.hply >= lo && e.hply < hi) ++counts[e.hply - lo];
  }
  for (int h = lo; h < hi; ++h) {
    std::printf("hply %3d: %10d     ", h, counts[h - lo]);
    total += counts[h - lo];
    if (h % 3 == 0) std::printf("\n");
  }
  std::printf("\nTotal entries: %d\tTable size: %d\tTable memory footprint: %d MB\n", total,
              tt_entries, tt_size_mb);
}

static constexpr int PERMILLE = 1000;

// Key 0 counts as an empty slot, as ClearTable leaves it. In a table of 500 entries, 125 that
// qualify give 125 * 1000 / 500 = 250.
int TablePermilleInUse(int from_hply) {
  int sample = tt_entries < PERMILLE ? tt_entries : PERMILLE;
  if (tt_base == nullptr || sample <= 0) return 0;
  int used = 0;
  for (int i = 0; i < sample; ++i)
    if (tt_base[i].key != 0 && tt_base[i].hply >= from_hply) ++used;
  return used * PERMILLE / sample;
}
