/*
 * Prints the failed condition, then aborts.
 */
#include "platform/check.h"

#include <cstdio>
#include <cstdlib>

void CheckFailed(const char* condition, const char* module) {
  std::printf("Assertion failed: %s, module %s\n", condition, module);
  // Without this, abort() could lose the buffered message.
  std::fflush(stdout);
  std::abort();
}
