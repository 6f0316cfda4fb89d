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

// A file of this name in the temporary folder, this process's own.
static std::string TemporaryIniPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("varnholt-" + name + "-" + std::to_string(getpid()))).string();
}

// Writes the text as the INI file at `path` and reads it; what the reader
// printed.
static std::string ReadIniText(const std::string& path, const char* text) {
  {
    std::ofstream out(path);
    out << text;
  }
  return Captured([&] { ReadIniFile(path.c_str()); });
}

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
  const std::string path = TemporaryIniPath("ini");
  for (const Case& c : cases) {
    // Values a previous read left behind must not survive.
    tt_size_mb = 99;
    std::snprintf(book_filename, sizeof book_filename, "%s", "stale.vbk");
    ReadIniText(path, c.text);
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
  const std::string path = TemporaryIniPath("ini-level");
  for (const Case& c : cases) {
    strength_limited = 1;
    strength_elo = STRENGTH_MIN_ELO + 1;
    std::string printed = ReadIniText(path, c.text);
    EXPECT_EQ(strength_limited, c.limited) << c.text;
    EXPECT_EQ(strength_elo, c.elo) << c.text;
    EXPECT_EQ(search_mode, c.mode) << c.text;
    EXPECT_EQ(printed.find("Unknown STRENGTH_ELO") != std::string::npos, c.warns) << c.text << printed;
  }
  std::remove(path.c_str());
}

// The tournament search's evaluation as TOURNAMENT_EVAL names it, the
// classical one without the key; a level plays the tapered evaluation its
// ratings were measured with, before or after the key, while the rating at
// the top of the range is full strength and plays the key's choice.
TEST(IniFile, TournamentEvalAndALevelChooseTheEvaluation) {
  struct Case {
    const char* text;
    int chosen;
    int plays;
  };
  const Case cases[] = {
      {"#SEARCH_MODE tournament\n", EVAL_CLASSIC, EVAL_CLASSIC},
      {"#TOURNAMENT_EVAL nnue\n", EVAL_NNUE, EVAL_NNUE},
      {"#TOURNAMENT_EVAL tapered\n", EVAL_TAPERED, EVAL_TAPERED},
      {"#TOURNAMENT_EVAL classic\n", EVAL_CLASSIC, EVAL_CLASSIC},
      {"#TOURNAMENT_EVAL nnue\n#STRENGTH_ELO 1600\n", EVAL_NNUE, EVAL_TAPERED},
      {"#STRENGTH_ELO 1600\n#TOURNAMENT_EVAL nnue\n", EVAL_NNUE, EVAL_TAPERED},
      {"#STRENGTH_ELO 1600\n", EVAL_CLASSIC, EVAL_TAPERED},
      {"#TOURNAMENT_EVAL nnue\n#STRENGTH_ELO 2250\n", EVAL_NNUE, EVAL_NNUE},
      {"#TOURNAMENT_EVAL nnue\n#STRENGTH_ELO strong\n", EVAL_NNUE, EVAL_NNUE},
  };
  const std::string path = TemporaryIniPath("ini-eval");
  for (const Case& c : cases) {
    // What a previous read chose must not survive.
    full_strength_eval = EVAL_TAPERED;
    tournament_eval = EVAL_NNUE;
    ReadIniText(path, c.text);
    EXPECT_EQ(full_strength_eval, c.chosen) << c.text;
    EXPECT_EQ(tournament_eval, c.plays) << c.text;
  }
  std::remove(path.c_str());
}

// The INI file `make run` and the installation use: the tournament search
// with the net, at full strength.
TEST(IniFile, ShippedFilePlaysTheTournamentSearchWithTheNet) {
  const std::string shipped = std::string(VARNHOLT_SOURCE_DIR) + "/run/varnholt_5_00.ini";
  std::string printed = Captured([&] { ReadIniFile(shipped.c_str()); });
  EXPECT_NE(printed.find(" found. Loading engine attributes."), std::string::npos) << printed;
  EXPECT_EQ(printed.find("Unknown"), std::string::npos) << printed;
  EXPECT_EQ(search_mode, SEARCH_TOURNAMENT);
  EXPECT_EQ(tournament_eval, EVAL_NNUE);
  EXPECT_EQ(strength_limited, 0);
  // Its table size would stay chosen for the tests that share the process.
  const std::string missing = TemporaryIniPath("no-ini");
  Captured([&] { ReadIniFile(missing.c_str()); });
}
