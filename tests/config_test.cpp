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
#include "search/strength.h"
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

// A level is a rating within the range; anything else plays at full
// strength, and a level always plays the tournament search.
TEST(IniFile, StrengthEloSetsALevelForTheTournamentSearch) {
  struct Case {
    const char* text;
    int limited;
    int elo;
    int mode;
    bool warns;
  };
  const Case cases[] = {
      {"#STRENGTH_ELO 1600\n", 1, 1600, SEARCH_TOURNAMENT, false},
      {"#SEARCH_MODE classic\n#STRENGTH_ELO 1600\n", 1, 1600, SEARCH_TOURNAMENT, false},
      {"#STRENGTH_ELO 100\n", 1, STRENGTH_MIN_ELO, SEARCH_TOURNAMENT, false},
      {"#STRENGTH_ELO 99999999999999999999\n", 0, STRENGTH_MAX_ELO, SEARCH_CLASSIC, false},
      {"#STRENGTH_ELO strong\n", 0, STRENGTH_MAX_ELO, SEARCH_CLASSIC, true},
      {"#STRENGTH_ELO 1500x\n", 0, STRENGTH_MAX_ELO, SEARCH_CLASSIC, true},
      {"#SEARCH_MODE tournament\n", 0, STRENGTH_MAX_ELO, SEARCH_TOURNAMENT, false},
  };
  const std::string path =
      (std::filesystem::temp_directory_path() / ("varnholt-ini-level-" + std::to_string(getpid()))).string();
  for (const Case& c : cases) {
    {
      std::ofstream out(path);
      out << c.text;
    }
    strength_limited = 1;
    strength_elo = STRENGTH_MIN_ELO + 1;
    std::string printed = Captured([&] { ReadIniFile(path.c_str()); });
    EXPECT_EQ(strength_limited, c.limited) << c.text;
    EXPECT_EQ(strength_elo, c.elo) << c.text;
    EXPECT_EQ(search_mode, c.mode) << c.text;
    EXPECT_EQ(printed.find("Unknown STRENGTH_ELO") != std::string::npos, c.warns) << c.text << printed;
  }
  std::remove(path.c_str());
}
