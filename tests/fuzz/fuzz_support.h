// What every fuzz target shares: the engine set up once per process, a fresh
// game per input, files held in memory, and checks that turn a broken
// invariant into a crash the fuzzer reports with its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "board/defs.h"

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : FuzzCheckFailed(#condition, __FILE__, __LINE__))

[[noreturn]] void FuzzCheckFailed(const char* condition, const char* file, int line);

// Key and ray tables, a 1 MB table, standard output to /dev/null, and the
// search ceilings that keep one input fast whatever limits it asks for (and
// a UCI Hash of a few megabytes at most).
void InitEngineOnce();
// The state of a program that has just started: a new game in a 1 MB
// table, the book on and speaking, default search limits and the classical
// search, the computer playing neither side, zeroed counters and history,
// the book's generator at a fixed seed.
void ResetEngine();

// Replaces the contents of in-memory file `slot` (0..3) and returns a name
// that fopen opens; the file reads back exactly these bytes.
const char* MemoryFile(int slot, const uint8_t* data, size_t size);
std::string ReadMemoryFile(int slot);

// The position's encodings are in range and its key is its recomputed key.
void CheckPosition();
// Makes and takes back every generated move down to `depth` plies, checking
// that each take-back restores the position bit for bit. At most *budget
// moves are made in all.
void ExerciseMoves(int depth, int* budget);
// The move's id among the generated moves of ply 0, and legal.
bool IsPlayable(Move move);
// A search as the front ends run it, by each of the two searches in turn:
// the position comes back unchanged and the chosen move is playable, or
// there is none to play.
void RunSearch(int output_mode);
