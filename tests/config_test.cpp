// The INI file read directly: every key it lacks, or gives no usable value,
// takes its default; the keys it has keep theirs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "frontend/config.h"
#include "position_helpers.h"

TEST(IniFile, AKeyItLacksTakesItsDefault) {
  struct Case {
    const char* text;
    int table_mb;
    const char* book;
  };
  const Case cases[] = {
      {"#TRANSPOSITION_TABLE_MEMORY_MB 16\n", 16, DEFAULT_BOOK_FILENAME},
      {"#OPENING_BOOK_FILENAME mine.vbk\n", TT_DEFAULT_MB, "mine.vbk"},
      {"only free text\n", TT_DEFAULT_MB, DEFAULT_BOOK_FILENAME},
      {"#TRANSPOSITION_TABLE_MEMORY_MB 16\n#OPENING_BOOK_FILENAME mine.vbk\n", 16, "mine.vbk"},
      // A size of no megabytes falls back with a line; the book keeps its name.
      {"#TRANSPOSITION_TABLE_MEMORY_MB 0\n#OPENING_BOOK_FILENAME mine.vbk\n", TT_DEFAULT_MB,
       "mine.vbk"},
      {"#TRANSPOSITION_TABLE_MEMORY_MB many\n", TT_DEFAULT_MB, DEFAULT_BOOK_FILENAME},
  };
  const std::string path =
      (std::filesystem::temp_directory_path() / ("varnholt-ini-" + std::to_string(getpid()))).string();
  for (const Case& c : cases) {
    {
      std::ofstream out(path);
      out << c.text;
    }
    // Values a previous read left behind must not survive.
    tt_size_mb = 99;
    std::snprintf(book_filename, sizeof book_filename, "%s", "stale.vbk");
    Captured([&] { ReadIniFile(path.c_str()); });
    EXPECT_EQ(tt_size_mb, c.table_mb) << c.text;
    EXPECT_STREQ(book_filename, c.book) << c.text;
  }
  std::remove(path.c_str());
}
