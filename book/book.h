// The opening book: a file of (position key, move) records read whole into
// memory at start-up, and a weighted random choice among the moves recorded
// for the current position.
#pragma once

#include <cstdint>

#include "board/defs.h"

constexpr int BOOK_HEADER_SIZE = 23;
constexpr int BOOK_RECORD_SIZE = 16;
constexpr int BOOK_VERSION_OFFSET = 18;
extern const char BOOK_IO_VERSION[];  // "3.00"
extern const char BOOK_HEADER_FORMAT[];  // "[Book IO Version: %s]"

struct BookEntry {
  uint64_t key;
  Move move;
  uint32_t reserved;
};
static_assert(sizeof(BookEntry) == BOOK_RECORD_SIZE, "book records are 16 bytes");

extern BookEntry* OpeningBook;
extern int book_size;
extern int book_entries;
extern float book_footprint_mb;

int BookEntryCount(const char* name);
void AllocateBook();
int LoadBook(const char* name);
Move ChooseBookMove();
void FreeBook();
