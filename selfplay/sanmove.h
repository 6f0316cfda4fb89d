// Standard algebraic notation of a legal move in the referee's position,
// for the game record.
#pragma once

#include <string>

#include "board/defs.h"

// `move` must be one of LegalMoves(); the position is left as it was.
std::string SanText(Move move);
