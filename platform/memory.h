// Large blocks of memory (the transposition table): aligned to the
// processor's cache lines, so that a bucket of four entries is one line,
// and, where the block is large enough, to the system's huge pages, which
// it is asked to use for it: a probe then rarely misses the address cache
// as well as the data cache.
#pragma once

#include <cstddef>

// A block of at least `bytes`, or nullptr when the system refuses it.
void* AllocateLargeBlock(size_t bytes);
void FreeLargeBlock(void* block);
