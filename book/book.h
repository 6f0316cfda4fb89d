// The opening book: a file of (position key, move) records read whole into
// memory at start-up, and a weighted random choice among the moves recorded
// for the current position.
#pragma once

#include "board/defs.h"
#include "book/bookentry.h"

constexpr int BOOK_HEADER_SIZE = 23;
constexpr int BOOK_VERSION_OFFSET = 18;
extern const char BOOK_IO_VERSION[];  // "3.00"
extern const char BOOK_HEADER_FORMAT[];  // "[Book IO Version: %s]"

extern BookEntry* OpeningBook;
extern int book_size;
extern int book_entries;
extern float book_footprint_mb;

// 0 keeps the book out of every search (a UCI interface's OwnBook false).
extern int book_enabled;
// 1 keeps the book's choice to itself: under a protocol whose every output
// line is a reply, the "Choosing move" line has no place.
extern int book_quiet;

// What the book in memory holds: the engine's own records, or a Polyglot
// book's (key, move code, weight), chosen by the file's name (".bin").
enum BookFormat : int { BOOK_FORMAT_VBK, BOOK_FORMAT_POLYGLOT };
extern int book_format;

int BookEntryCount(const char* name);
// Sizes the book's memory for the file `name`; AllocateBook for book_filename.
void AllocateBookFor(const char* name);
void AllocateBook();
int LoadBook(const char* name);
Move ChooseBookMove();
void FreeBook();

enum BookReplaceResult : int { BOOK_REPLACED, BOOK_FILE_MISSING, BOOK_FILE_UNREADABLE, BOOK_NO_MEMORY };
// Reads another book file in place of the one in memory, silently. On any
// failure the book in memory stays as it was.
int ReplaceBook(const char* name);
