#include "platform/clock.h"

#include <ctime>

// Monotonic: a search must not think for an hour, or not at all, because
// someone set the system's time while it ran.
uint32_t CurrentTimeMs() { return TickCountMs(); }

uint32_t TickCountMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}
