#include "book/book.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "board/chess960.h"
#include "board/keys.h"
#include "book/polyglot.h"
#include "platform/settings.h"

const char BOOK_IO_VERSION[] = "3.00";
const char BOOK_HEADER_FORMAT[] = "[Book IO Version: %s]";

BookEntry* OpeningBook;
// Capacity of OpeningBook in records, worked out from the file's length; book_entries counts the
// records actually read and bounds the searches.
int book_size;
int book_entries;
float book_footprint_mb;
int book_enabled = 1;
int book_quiet;
int book_format = BOOK_FORMAT_VBK;

static constexpr int BOOK_VERSION_LENGTH = 4;

// The file stores key and move lowest byte first, so each loop runs from the highest byte down:
// move bytes 34 12 00 00 give 0x1234. Shifting keeps the result independent of the host's byte
// order. Bytes 12 to 15 are ignored.
static void DecodeRecord(const unsigned char* bytes, BookEntry* entry) {
  uint64_t key = 0;
  for (int i = 7; i >= 0; --i) key = (key << 8) | bytes[i];
  uint32_t move = 0;
  for (int i = 11; i >= 8; --i) move = (move << 8) | bytes[i];
  entry->key = key;
  entry->move.id = move;
  entry->reserved = 0;
}

// Subtracting one record accounts for the 23-byte header, whose other 7 bytes vanish in the
// division: 10 records make 183 bytes, 183 / 16 = 11, less 1 is 10. A missing name or unopenable
// file counts as 1.
int BookEntryCount(const char* name) {
  if (name == nullptr || name[0] == 0) return 1;
  std::FILE* f = std::fopen(name, "rb");
  if (f == nullptr) return 1;
  std::fseek(f, 0, SEEK_END);
  long length = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  std::fclose(f);
  if (length < 0) return 1;
  // A Polyglot book has no header: every 16 bytes are a record.
  long count = length / BOOK_RECORD_SIZE - (IsPolyglotName(name) ? 0 : 1);
  // A file too short for one record holds none; sizing it at -1 would stop
  // the engine over an empty or truncated book instead of playing without.
  if (count < 0) count = 0;
  // More records than an int counts cannot be held; the allocation is
  // refused below, as for any size the machine cannot give.
  if (count > 0x7FFFFFFF) return -1;
  return static_cast<int>(count);
}

static void BookAllocationFailed() {
  std::printf("Opening book memory allocation failed!!!\n");
  std::fflush(stdout);
  std::exit(1);
}

void AllocateBook() { AllocateBookFor(book_filename); }

void AllocateBookFor(const char* name) {
  book_size = BookEntryCount(name);
  book_footprint_mb = static_cast<float>(book_size * 16.0 / 1000000.0);
  if (book_size < 0) BookAllocationFailed();
  // malloc(0) may return null, which would be taken for a failed allocation, so an empty book
  // still gets one entry.
  size_t count = book_size > 0 ? static_cast<size_t>(book_size) : 1;
  OpeningBook = static_cast<BookEntry*>(std::malloc(count * sizeof(BookEntry)));
  if (OpeningBook == nullptr) BookAllocationFailed();
  std::printf("Openning book memory allocated.\n");
  std::printf("Book size: %d\tBook memory footprint: %.2f MB\n", book_size, book_footprint_mb);
}

enum HeaderState { HEADER_SHORT, HEADER_OTHER_VERSION, HEADER_CURRENT };

// Compares only the four version characters at offset 18. On HEADER_CURRENT the file stands at the
// first record, where ReadRecords must start.
static HeaderState ReadHeader(std::FILE* f) {
  unsigned char header[BOOK_HEADER_SIZE];
  if (std::fread(header, 1, BOOK_HEADER_SIZE, f) < static_cast<size_t>(BOOK_HEADER_SIZE))
    return HEADER_SHORT;
  if (std::memcmp(header + BOOK_VERSION_OFFSET, BOOK_IO_VERSION, BOOK_VERSION_LENGTH) != 0)
    return HEADER_OTHER_VERSION;
  return HEADER_CURRENT;
}

// Stops at the capacity or at the first incomplete record, so a cut-off tail is dropped.
static int ReadRecords(std::FILE* f, BookEntry* entries, int capacity, int format) {
  unsigned char record[BOOK_RECORD_SIZE];
  int stored = 0;
  while (stored < capacity &&
         std::fread(record, 1, BOOK_RECORD_SIZE, f) == static_cast<size_t>(BOOK_RECORD_SIZE)) {
    if (format == BOOK_FORMAT_POLYGLOT)
      DecodePolyglotRecord(record, &entries[stored]);
    else
      DecodeRecord(record, &entries[stored]);
    ++stored;
  }
  return stored;
}

int LoadBook(const char* name) {
  std::FILE* f = std::fopen(name, "rb");
  if (f == nullptr) {
    std::printf("Book file %s not found.\n", name);
    return 0;
  }
  if (IsPolyglotName(name)) {
    book_entries = ReadRecords(f, OpeningBook, book_size, BOOK_FORMAT_POLYGLOT);
    book_format = BOOK_FORMAT_POLYGLOT;
    std::fclose(f);
    std::printf("Opening book %s loaded!\n", name);
    return 1;
  }
  HeaderState header = ReadHeader(f);
  if (header == HEADER_SHORT) {
    std::fclose(f);
    return 0;
  }
  if (header == HEADER_OTHER_VERSION) {
    std::fclose(f);
    std::printf(
        "Cannot read book file %s. The format is not supported by this version of Varnholt.\n",
        name);
    std::printf("Please provide a book with IO version: %s\n\n", BOOK_IO_VERSION);
    return 0;
  }
  // ChooseBookMove finds this format's records by comparing their keys with board_key.
  board_key = ComputeKey();
  book_entries = ReadRecords(f, OpeningBook, book_size, BOOK_FORMAT_VBK);
  book_format = BOOK_FORMAT_VBK;
  std::fclose(f);
  std::printf("Opening book %s loaded!\n", name);
  return 1;
}

// Room for every move of a position (never more than 218 in chess).
static constexpr int MAX_BOOK_CHOICES = 256;
static constexpr int RANDOM_BITS = 15;

// A move drawn from the Polyglot book's moves for the position, each with a
// chance in proportion to its weight; NO_MOVE when the book has none. The
// choice is announced as the engine's own book's is.
static Move ChoosePolyglotMove(const BookEntry* entries, int entry_count) {
  Move moves[MAX_BOOK_CHOICES];
  int weights[MAX_BOOK_CHOICES];
  int count = PolyglotBookMoves(entries, entry_count, moves, weights, MAX_BOOK_CHOICES);
  long long total = 0;
  for (int i = 0; i < count; ++i) total += weights[i];
  if (total == 0) return NO_MOVE;
  // Two draws of the generator give 30 bits, more than any sum of weights.
  long long draw = ((static_cast<long long>(NextRandom()) << RANDOM_BITS) | NextRandom()) % total;
  int k = 0;
  while (draw >= weights[k]) draw -= weights[k++];
  if (!book_quiet) std::printf("Choosing move %i from %i possible moves in book.\n", k + 1, count);
  return moves[k];
}

Move ChooseBookMove() {
  int n = book_entries;
  // The book's lines are standard chess: a 960 game never asks it.
  if (!book_enabled || chess960 || n == 0 || OpeningBook == nullptr) return NO_MOVE;
  if (book_format == BOOK_FORMAT_POLYGLOT) return ChoosePolyglotMove(OpeningBook, n);
  int count = 0;
  // The first pass counts the matches, the second walks to the drawn one. Duplicates act as
  // weights: a move recorded in three of four matching records is drawn about three times in four.
  for (int i = 0; i < n; ++i) {
    if (OpeningBook[i].key == board_key) ++count;
    // A zero key ends the count, after its own record has been compared.
    if (OpeningBook[i].key == 0) break;
  }
  if (count == 0) return NO_MOVE;
  int k = NextRandom() % count;
  if (!book_quiet) std::printf("Choosing move %i from %i possible moves in book.\n", k + 1, count);
  for (int i = 0; i < n; ++i) {
    if (OpeningBook[i].key != board_key) continue;
    if (k == 0) return OpeningBook[i].move;
    --k;
  }
  return NO_MOVE;
}

void FreeBook() {
  std::free(OpeningBook);
  OpeningBook = nullptr;
  book_entries = 0;
  std::printf("Book memory freed.\n");
}

int ReplaceBook(const char* name) {
  std::FILE* f = std::fopen(name, "rb");
  if (f == nullptr) return BOOK_FILE_MISSING;
  int count = BookEntryCount(name);
  int format = IsPolyglotName(name) ? BOOK_FORMAT_POLYGLOT : BOOK_FORMAT_VBK;
  // For the engine's own format this call also moves the file past the header; a Polyglot file is
  // left at byte 0, where its records begin.
  if (format == BOOK_FORMAT_VBK && ReadHeader(f) != HEADER_CURRENT) {
    std::fclose(f);
    return BOOK_FILE_UNREADABLE;
  }
  BookEntry* entries = nullptr;
  // A count of -1 skips the allocation, so entries stays null and BOOK_NO_MEMORY is returned.
  if (count >= 0) entries = static_cast<BookEntry*>(std::malloc((count > 0 ? count : 1) * sizeof(BookEntry)));
  if (entries == nullptr) {
    std::fclose(f);
    return BOOK_NO_MEMORY;
  }
  int stored = ReadRecords(f, entries, count, format);
  std::fclose(f);
  // The old array is released only once nothing can fail any more, so both books are briefly in
  // memory together.
  std::free(OpeningBook);
  OpeningBook = entries;
  book_format = format;
  book_size = count;
  book_entries = stored;
  book_footprint_mb = static_cast<float>(count * 16.0 / 1000000.0);
  return BOOK_REPLACED;
}
