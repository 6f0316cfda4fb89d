// The book compiler: the first byte picks the ply limit, the rest is the PGN
// file. Whatever the text, the book written must be whole: the header, then
// records each of which is a position the replay reached (a continuing game
// or a new one from the initial position) and a move legal in it.
#include <cstring>
#include <string>

#include "board/board.h"
#include "board/makemove.h"
#include "book/book.h"
#include "book/compiler.h"
#include "search/newgame.h"
#include "fuzz_support.h"

static constexpr int SMALL_LIMIT_BYTES = 200;
static constexpr int SMALL_LIMIT_OFFSET = 20;
static constexpr int LARGE_LIMIT_STEP = 1000;

// Limits from -20 to 179, and a few far past the length of any game.
static int PlyLimit(uint8_t byte) {
  if (byte < SMALL_LIMIT_BYTES) return byte - SMALL_LIMIT_OFFSET;
  return LARGE_LIMIT_STEP * (byte - SMALL_LIMIT_BYTES + 1);
}

static uint64_t Read64(const unsigned char* p) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

static uint32_t Read32(const unsigned char* p) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

static void CheckBook(const std::string& book) {
  char header[BOOK_HEADER_SIZE + 1];
  std::snprintf(header, sizeof header, BOOK_HEADER_FORMAT, BOOK_IO_VERSION);
  FUZZ_CHECK(book.size() >= BOOK_HEADER_SIZE);
  FUZZ_CHECK(book.compare(0, BOOK_HEADER_SIZE, header) == 0);
  FUZZ_CHECK((book.size() - BOOK_HEADER_SIZE) % BOOK_RECORD_SIZE == 0);
  NewGame(0);
  for (size_t at = BOOK_HEADER_SIZE; at < book.size(); at += BOOK_RECORD_SIZE) {
    const unsigned char* record = reinterpret_cast<const unsigned char*>(book.data() + at);
    uint64_t key = Read64(record);
    Move move;
    move.id = Read32(record + 8);
    FUZZ_CHECK(Read32(record + 12) == 0);
    if (key != board_key) NewGame(0);
    FUZZ_CHECK(key == board_key);
    FUZZ_CHECK(IsPlayable(move));
    FUZZ_CHECK(MakeMove(move) == 1);
    ply = 0;
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  InitEngineOnce();
  ResetEngine();
  const char* pgn = MemoryFile(0, data + 1, size - 1);
  const char* book = MemoryFile(1, nullptr, 0);
  FUZZ_CHECK(CompileBook(pgn, book, PlyLimit(data[0])) == 1);
  CheckBook(ReadMemoryFile(1));
  CheckPosition();
  return 0;
}
