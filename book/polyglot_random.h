// The 781 random numbers of the Polyglot opening-book key, as the format
// publishes them: 768 for a piece on a square, then 4 for the castling
// rights, 8 for the en-passant file and 1 for white to move.
#pragma once

#include <cstdint>

constexpr int POLYGLOT_RANDOM_COUNT = 781;
constexpr int POLYGLOT_RANDOM_CASTLE = 768;
constexpr int POLYGLOT_RANDOM_EN_PASSANT = 772;
constexpr int POLYGLOT_RANDOM_TURN = 780;

extern const uint64_t polyglot_random[POLYGLOT_RANDOM_COUNT];
