// The INI file: any bytes at all as the configuration the program starts
// with. The values it sets must stay inside their buffers.
#include <cstring>
#include <string_view>

#include "frontend/config.h"
#include "fuzz_support.h"
#include "search/ttable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InitEngineOnce();
  std::memset(book_filename, 'x', sizeof book_filename);
  ReadIniFile(MemoryFile(0, data, size));
  FUZZ_CHECK(std::memchr(book_filename, 0, sizeof book_filename) != nullptr);
  // A file without an entry for a key leaves that key at its default.
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (text.find("OPENING_BOOK_FILENAME") == std::string_view::npos)
    FUZZ_CHECK(std::strcmp(book_filename, DEFAULT_BOOK_FILENAME) == 0);
  if (text.find("TRANSPOSITION_TABLE_MEMORY_MB") == std::string_view::npos)
    FUZZ_CHECK(tt_size_mb == TT_DEFAULT_MB);
  // A value of no megabytes falls back to the default: a table always has one.
  FUZZ_CHECK(tt_size_mb >= 1);
  return 0;
}
