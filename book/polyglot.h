// Polyglot opening books (.bin files): the position key of that format, its
// 16-bit move code, and the moves such a book gives for the position on the
// board with their weights.
#pragma once

#include <cstdint>

#include "board/defs.h"
#include "book/bookentry.h"

// A book file whose name ends in ".bin" is read as a Polyglot book.
bool IsPolyglotName(const char* name);

// The Polyglot key of the current position.
uint64_t PolyglotKey();

// One 16-byte record (key, move, weight and learn, highest byte first) into
// an entry: the key, the move code in move.id and the weight in reserved.
void DecodePolyglotRecord(const unsigned char* bytes, BookEntry* entry);

// The engine's move for a book's move code in the current position, from
// the moves generated at ply 0; NO_MOVE when it names none of them.
// Castling, which the format writes as the king taking its own rook
// (e1h1), becomes the king's two-square move.
Move PolyglotMoveToMove(uint16_t code);

// The legal moves that the book's entries give for the current position
// and their weights, at most `capacity`; moves of weight 0 are left out.
// Returns their number.
int PolyglotBookMoves(const BookEntry* entries, int entry_count, Move* moves, int* weights, int capacity);
