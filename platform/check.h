// Internal consistency checks. An invariant check costs a walk of the whole
// position, so only the sanitizer and fuzz builds (VARNHOLT_CHECKS) compile
// it in; the Release program pays nothing for it.
#pragma once

// Prints "Assertion failed: <condition>, module <module>" and ends the
// program, as every consistency check of the engine reports itself.
[[noreturn]] void CheckFailed(const char* condition, const char* module);

#ifdef VARNHOLT_CHECKS
#define CHECK_INVARIANT(condition, module) \
  ((condition) ? static_cast<void>(0) : CheckFailed(#condition, module))
#else
#define CHECK_INVARIANT(condition, module) static_cast<void>(0)
#endif
