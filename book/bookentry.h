// One record of an opening book as it is held in memory, whichever format
// the file has: the book (book.h) keeps them, and the Polyglot reader
// (polyglot.h) decodes into them and reads them back.
#pragma once

#include <cstdint>

#include "board/defs.h"

constexpr int BOOK_RECORD_SIZE = 16;

struct BookEntry {
  uint64_t key;
  Move move;
  uint32_t reserved;
};
static_assert(sizeof(BookEntry) == BOOK_RECORD_SIZE, "book records are 16 bytes");
