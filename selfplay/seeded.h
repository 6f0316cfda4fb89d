// A small random generator of the runner's own (SplitMix64), so that a
// seed gives the same shuffles and openings on every machine and library.
#pragma once

#include <cstdint>

inline uint64_t NextSeeded(uint64_t* state) {
  uint64_t z = (*state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// A number in [0, n); the bias of the modulo is far below what matters here.
inline int SeededBelow(uint64_t* state, int n) { return static_cast<int>(NextSeeded(state) % static_cast<uint64_t>(n)); }
