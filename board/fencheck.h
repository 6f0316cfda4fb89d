// Whether a FEN text from outside describes a position the engine can play
// from. The FEN loader takes any text and makes the best of it; a protocol
// that is given a position must refuse a broken one instead.
#pragma once

// The problem of a FEN text (its fields separated by blanks), in a few
// words, or nullptr when it is sound. Trailing fields may be missing: they
// take the loader's defaults. Whether the side not to move is in check
// needs the position set up, and is left to the caller. In a Chess960 game
// (board/chess960.h) the castling field may name rook files as well.
const char* FenProblem(const char* text);
