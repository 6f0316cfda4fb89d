// The transposition table of horizon results, keyed by position key and
// expiring by game half-move count.
#pragma once

#include <cstdint>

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
constexpr int TT_DEFAULT_MB = 4;

extern int tt_size_mb;
extern int tt_entries;
extern TTEntry* tt_base;
extern int TTablePeeks;
extern int TTableHits;
extern int TTableMisses;

void AllocateTable();
void ClearTable();
void FreeTable();
int ProbeTable(uint64_t key, int node_hply, int alpha, int beta);
void StoreTable(uint64_t key, int node_hply, int kind, int score);
void PrintTableStats();
void ClearTableStats();
void PrintTableOccupancy();
