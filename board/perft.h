// Counting the leaves of the legal move tree: the check on generation and
// on make and take back against published counts.
#pragma once

#include <cstdint>

// Deepest perft the per-ply tables allow.
constexpr int MAX_PERFT_DEPTH = 30;

uint64_t Perft(int depth);
// Prints one line per legal root move, the total and the time taken.
void PerftRoot(int depth);
