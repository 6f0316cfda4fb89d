// The book compiler: replays the games of a PGN file on the engine's board
// and writes one book record (position key, move) for each of their first
// half-moves.
#pragma once

#include <cstdio>

#include "board/defs.h"

// Compiles `input_name` (PGN) into the book file `output_name`, taking the
// moves of plies 0..ply_limit of every game. Returns 1 when the input was
// read to its end and the book written, 0 when a file could not be opened or
// the book could not be written.
int CompileBook(const char* input_name, const char* output_name, int ply_limit);

// 1 when the game's usable moves end at the current read position of
// `input` (a result, the unfinished-game mark, a comment, or the end of the
// file follows), else 0. The read position is the same after the call.
int GameEndsHere(std::FILE* input);

// The generated move that coordinate text names, if the position allows it
// to be made; id 0 otherwise. The position is unchanged afterwards.
Move CoordinateToMove(const char* text);
