// The tuner's reader of the data generator's files: one position a line,
// "FEN | result", the result for white written as 1, 0.5 or 0, or as a
// chance "0.d" of up to six digits (a result blended with a score). A line that
// is anything else stops the read, so that a damaged or foreign file never
// turns into weights.
#pragma once

#include <string>

#include "tune/tuner.h"

struct TuneDataCount {
  long added;  // positions added to the set
  long ruled;  // positions a rule scores (no weight moves them), left out
};

// Reads the file `path` into the set and adds to *count. Returns "" when
// every line is a position; otherwise "path:line: problem" for the first
// bad line, or "path: cannot be read", and the set keeps the lines before
// it. Sets up each position on the board as it reads.
std::string ReadTuneData(const char* path, TuneSet* set, TuneDataCount* count);
