// Position keys from the engine's own generator, and the ray tables that
// generation, attack tests and evaluation walk.
#pragma once

#include <cstdint>

#include "board/defs.h"

constexpr int RAY_END = 100;
constexpr int RAY_DIRECTIONS = 8;
constexpr int RAY_STEPS = 7;
constexpr uint32_t ZOBRIST_SEED = 12345;

struct ZobristKeys {
  // [piece code][color][square]. The EMPTY row stays zero, so a square that a
  // set-up text left coloured but without a piece adds nothing to a key.
  uint64_t piece[PIECE_TYPES][2][SQUARE_COUNT];
  uint64_t ep[SQUARE_COUNT + 1];       // index 64: no en-passant square
  uint64_t castle[16];
  uint64_t side;                       // XORed in when black is to move
};
extern ZobristKeys zobrist;

// move_rays[piece][square][ray][step]; rays hold squares or RAY_END.
extern int8_t move_rays[PIECE_TYPES][SQUARE_COUNT][RAY_DIRECTIONS][RAY_STEPS];
extern const uint8_t ray_count[PIECE_TYPES];

void SeedRandom(uint32_t seed);
int NextRandom();
uint64_t Rand64();
void InitZobrist();
void InitMoveTables();
uint64_t ComputeKey();
