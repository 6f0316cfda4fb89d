// Clock readings in milliseconds, as unsigned 32-bit values that wrap; always
// compare them by their modulo-2^32 difference.
#pragma once

#include <cstdint>

// The search's timing: milliseconds on a clock that never jumps.
uint32_t CurrentTimeMs();
// A monotonic tick counter (seeding, the book compiler's timing).
uint32_t TickCountMs();
