// The runner's command line: `match` and `openings` and their options.
#pragma once

#include <string>

#include "selfplay/makeopenings.h"
#include "selfplay/match.h"

extern const char USAGE_TEXT[];

// False with what is wrong in `error`.
bool ParseMatchArgs(int argc, char** argv, MatchSettings* settings, std::string* error);
bool ParseOpeningArgs(int argc, char** argv, OpeningMaking* making, std::string* error);
