#include "platform/memory.h"

#include <cstdlib>

#ifdef __linux__
#include <sys/mman.h>
#endif

static constexpr size_t CACHE_LINE_BYTES = 64;
static constexpr size_t HUGE_PAGE_BYTES = size_t{2} << 20;

static size_t RoundUp(size_t bytes, size_t unit) { return (bytes + unit - 1) / unit * unit; }

void* AllocateLargeBlock(size_t bytes) {
  if (bytes == 0) bytes = 1;
  const size_t alignment = bytes >= HUGE_PAGE_BYTES ? HUGE_PAGE_BYTES : CACHE_LINE_BYTES;
  const size_t size = RoundUp(bytes, alignment);
  if (size < bytes) return nullptr;  // no room to round up
  void* block = std::aligned_alloc(alignment, size);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Only a hint: a system without transparent huge pages keeps small ones.
  if (block != nullptr && alignment == HUGE_PAGE_BYTES) madvise(block, size, MADV_HUGEPAGE);
#endif
  return block;
}

void FreeLargeBlock(void* block) { std::free(block); }
