/*
 * Checks the transposition table through the globals it shares with the engine: the size in
 * megabytes or mebibytes, the entry array, the hit counters and hply. Sizing is tested first, then
 * what a store followed by a probe returns, then who may clear the table, and last the occupancy
 * report. Because that state outlives a single check, the tests reset, refill or restore it
 * between steps, and the order of those steps matters.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "board/board.h"
#include "board/chess960.h"
#include "board/keys.h"
#include "engine_setup.h"
#include "frontend/config.h"
#include "frontend/ucioptions.h"
#include "position_helpers.h"
#include "search/newgame.h"
#include "search/ttable.h"

TEST(TTable, EntriesFromMegabytes) {
  struct Case {
    int mb;
    int entries;
  };
  // An entry takes 24 bytes and a megabyte is 10^6 bytes, so 4 MB gives 4000000 / 24 = 166666.67,
  // rounded down to 166666, while 3 MB divides evenly into 125000.
  for (Case c : {Case{4, 166666}, Case{1, 41666}, Case{10, 416666}, Case{3, 125000}}) {
    tt_size_mb = c.mb;
    std::string out = Captured(AllocateTable);
    EXPECT_EQ(tt_entries, c.entries);
    EXPECT_EQ(out, "Transposition table memory allocated.\nTable size: " +
                       std::to_string(c.entries) +
                       "\tTable memory footprint: " + std::to_string(c.mb) + " MB\n");
    EXPECT_EQ(Captured(FreeTable), "Transposition table memory freed.\n");
    EXPECT_EQ(tt_base, nullptr);
  }
  // Freeing twice, or with no table, still reports.
  EXPECT_EQ(Captured(FreeTable), "Transposition table memory freed.\n");
}

TEST(TTable, RefusesSizesWithoutEntries) {
  for (int mb : {0, -4}) {
    tt_size_mb = mb;
    // The allocation ends the process with status 1, so it runs in a child process and the test
    // run goes on.
    EXPECT_EXIT(AllocateTable(), testing::ExitedWithCode(1), "") << mb;
  }
}

// UCI's Hash is in mebibytes, as GUIs mean it, while the console keeps its
// megabytes: taking over, UCI sizes the table to 16 MiB, or to the INI
// file's number when it chose one, and "setoption name Hash value N" to
// N * 2^20 bytes, both rounded down to whole entries.
TEST(TTable, UciHashCountsMebibytes) {
  InitEngineForTests();
  // Kept because the INI keys below overwrite tt_size_mb; the last step needs the original size.
  const int console_mb = tt_size_mb;
  // Integer division drops the partial entry: 16 MiB is 16777216 bytes, which holds 699050 entries
  // of 24 bytes and leaves 16 over.
  auto entries_in = [](long long mib) { return mib * BYTES_PER_MIB / static_cast<long long>(sizeof(TTEntry)); };
  struct Takeover {
    const char* ini_value;  // nullptr: the INI file gave no size
    int mib;
  };
  // "64MB" counts as 64, its suffix ignored, and "0" falls back to 16 just as a missing size does.
  for (Takeover t : {Takeover{nullptr, 16}, Takeover{"8", 8}, Takeover{"64MB", 64}, Takeover{"0", 16}}) {
    const char* label = t.ini_value != nullptr ? t.ini_value : "no size";
    const bool no_size = t.ini_value == nullptr;
    Captured([&] { SetIniKey("TRANSPOSITION_TABLE_MEMORY_MB", no_size ? "" : t.ini_value, no_size); });
    // Read after the INI key and before UCI takes over, so that a change made by the takeover
    // itself would show.
    const int ini_mb = tt_size_mb;
    Captured(SizeTableForUci);
    EXPECT_EQ(uci_hash_mb, t.mib) << label;
    EXPECT_EQ(tt_entries, entries_in(t.mib)) << label;
    EXPECT_EQ(TableBytes(), entries_in(t.mib) * static_cast<long long>(sizeof(TTEntry))) << label;
    // Less than one entry may be lost to rounding: for 16 MiB the table has 16777200 bytes, above
    // the limit of 16777192.
    EXPECT_GT(TableBytes(), t.mib * BYTES_PER_MIB - static_cast<long long>(sizeof(TTEntry))) << label;
    EXPECT_EQ(tt_size_mb, ini_mb) << label << ": the console's size is its own";
    std::string option_line = "option name Hash type spin default ";
    option_line += std::to_string(t.mib);
    option_line += " min 1 max ";
    // The advertised default must follow the size taken over, so an INI size of 8 is announced as
    // 8, not 16.
    EXPECT_NE(Captured(PrintUciOptions).find(option_line), std::string::npos) << label;
  }
  // The sizes go up and then down again, so shrinking a table is covered as well as growing it.
  for (int mib : {1, 5, 100, 3}) {
    std::string answer = Captured([&] { SetUciOption(("name Hash value " + std::to_string(mib)).c_str()); });
    EXPECT_EQ(answer, "") << mib;
    EXPECT_EQ(uci_hash_mb, mib);
    EXPECT_EQ(TableBytes(), entries_in(mib) * static_cast<long long>(sizeof(TTEntry))) << mib;
    EXPECT_GT(TableBytes(), mib * BYTES_PER_MIB - static_cast<long long>(sizeof(TTEntry))) << mib;
  }
  // The console's megabytes are still 10^6 bytes.
  ASSERT_TRUE(ResizeTable(console_mb));
  EXPECT_EQ(tt_entries, static_cast<int>(console_mb * 1000000.0 / sizeof(TTEntry)));
}

TEST(TTable, HitsDependOnHplyAndBoundKind) {
  InitEngineForTests();
  const uint64_t key = 0xDEADBEEF12345ULL;
  struct Case {
    // node_hply is the hply of the probing node; the entry itself is stored at hply 10 in each
    // case. An entry serves nodes at its own hply or earlier, so 3 and 10 can hit and 11 cannot.
    int kind, score, node_hply, alpha, beta, expected;
    const char* why;
  };
  const int MISS = TT_NO_SCORE;
  const Case cases[] = {
      {BOUND_EXACT, 50, 10, -100, 100, 50, "exact, same hply"},
      {BOUND_EXACT, 50, 3, -100, 100, 50, "exact, earlier hply"},
      {BOUND_EXACT, 50, 11, -100, 100, MISS, "exact, one hply later: expired"},
      {BOUND_EXACT, -70, 10, 0, 1, -70, "exact outside the window is still the value"},
      {BOUND_UPPER, 50, 10, 50, 100, 50, "upper bound at alpha"},
      {BOUND_UPPER, 50, 10, 80, 100, 80, "upper bound below alpha returns alpha"},
      {BOUND_UPPER, 50, 10, 49, 100, MISS, "upper bound above alpha"},
      {BOUND_UPPER, 50, 11, 80, 100, MISS, "upper bound expired"},
      {BOUND_LOWER, 50, 10, -100, 50, 50, "lower bound at beta"},
      {BOUND_LOWER, 50, 10, -100, 20, 20, "lower bound above beta returns beta"},
      {BOUND_LOWER, 50, 10, -100, 51, MISS, "lower bound below beta"},
      {7, 50, 10, -100, 100, MISS, "unknown kind"},
  };
  for (const Case& c : cases) {
    // The cases share one key, so an entry left by the case before could answer this probe. The
    // counters are reset too, which lets each case expect exactly one peek.
    ClearTable();
    ClearTableStats();
    StoreTable(key, 10, c.kind, c.score);
    EXPECT_EQ(ProbeTable(key, c.node_hply, c.alpha, c.beta), c.expected) << c.why;
    EXPECT_EQ(TTablePeeks, 1) << c.why;
    EXPECT_EQ(TTableHits, c.expected == MISS ? 0 : 1) << c.why;
    EXPECT_EQ(TTableMisses, c.expected == MISS ? 1 : 0) << c.why;
    // Comes after the counter checks because this probe is a peek too.
    EXPECT_EQ(ProbeTable(key ^ 1, c.node_hply, c.alpha, c.beta), MISS) << "other key: " << c.why;
  }
}

TEST(TTable, OneSlotPerIndexAndTheLastStoreWins) {
  InitEngineForTests();
  ClearTableStats();
  const uint64_t a = 12345;
  const uint64_t b = a + static_cast<uint64_t>(tt_entries);  // same slot
  // Taken as a signed number this key is -1, whose remainder would be negative and index before
  // the start of the table.
  const uint64_t high = 0xFFFFFFFFFFFFFFFFULL;                // remainder taken unsigned
  StoreTable(a, 0, BOUND_EXACT, 1);
  StoreTable(high, 0, BOUND_EXACT, 3);
  EXPECT_EQ(ProbeTable(a, 0, -10, 10), 1);
  StoreTable(b, 0, BOUND_EXACT, 2);
  EXPECT_EQ(ProbeTable(b, 0, -10, 10), 2);
  // The slot now holds b, and the full key stored in it tells the two apart; comparing slots alone
  // would return b's score of 2 for a.
  EXPECT_EQ(ProbeTable(a, 0, -10, 10), TT_NO_SCORE);
  EXPECT_EQ(ProbeTable(high, 0, -10, 10), 3);
  EXPECT_EQ(tt_base[high % static_cast<uint64_t>(tt_entries)].key, high);
  EXPECT_EQ(tt_base[a % static_cast<uint64_t>(tt_entries)].reserved, 0);
  EXPECT_EQ(TTablePeeks, TTableHits + TTableMisses);
  // The four peeks are a, b, a again and high, with only the second look at a missing. Reading
  // tt_base directly counts as nothing.
  EXPECT_EQ(Captured(PrintTableStats), "TTablePeeks: 4, TTableHits: 3, TTableMisses: 1\n");
  ClearTableStats();
  EXPECT_EQ(Captured(PrintTableStats), "TTablePeeks: 0, TTableHits: 0, TTableMisses: 0\n");
  // Clearing the counters leaves the entries, and the reverse.
  EXPECT_EQ(ProbeTable(b, 0, -10, 10), 2);
  ClearTable();
  // The one hit is the probe of b made since the counters were reset, so clearing the table left
  // it standing.
  EXPECT_EQ(TTableHits, 1);
  EXPECT_EQ(ProbeTable(b, 0, -10, 10), TT_NO_SCORE);
}

TEST(TTable, NewGameClearsOnlyWhenAsked) {
  InitEngineForTests();
  StoreTable(99, 0, BOUND_EXACT, 5);
  // The call that keeps the table has to come first, since after NewGame(1) there would be no
  // entry left to show it.
  NewGame(0);
  EXPECT_EQ(ProbeTable(99, 0, -10, 10), 5);
  NewGame(1);
  EXPECT_EQ(ProbeTable(99, 0, -10, 10), TT_NO_SCORE);
}

// Every set-up that starts a game clears the table exactly as NewGame does:
// with clear_table 1, never with 0; a FEN file always; a 960 number that
// names no start refuses before it clears anything.
TEST(TTable, GameSetUpsClearOnlyWhenAsked) {
  InitEngineForTests();
  std::string fen_file = testing::TempDir() + "ttable_setup.fen";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before LoadFEN opens it.
  std::ofstream(fen_file) << "4k3/8/8/8/8/8/8/4K2R w K - 0 1\n";
  struct Case {
    const char* name;
    std::function<void()> set_up;
    bool clears;
  };
  // A FEN file that cannot be opened still clears the table although LoadFEN returns 0, unlike a
  // refused 960 number.
  const Case cases[] = {
      {"NewGame 0", [] { NewGame(0); }, false},
      {"NewGame 1", [] { NewGame(1); }, true},
      {"SetUpFEN 0", [] { SetUpFEN("4k3/8/8/8/8/8/8/4K3 b - - 0 1", 0); }, false},
      {"SetUpFEN 1", [] { SetUpFEN("4k3/8/8/8/8/8/8/4K3 b - - 0 1", 1); }, true},
      {"SetUpChess960Start 0", [] { EXPECT_EQ(SetUpChess960Start(0, 0), 1); }, false},
      {"SetUpChess960Start 1", [] { EXPECT_EQ(SetUpChess960Start(959, 1), 1); }, true},
      {"SetUpChess960Start beyond", [] { EXPECT_EQ(SetUpChess960Start(CHESS960_POSITIONS, 1), 0); }, false},
      {"SetUpChess960Start below", [] { EXPECT_EQ(SetUpChess960Start(-1, 1), 0); }, false},
      {"LoadFEN", [&] { EXPECT_EQ(LoadFEN(fen_file.c_str()), 1); }, true},
      {"LoadFEN missing", [] { EXPECT_EQ(LoadFEN("/nonexistent/folder/position.fen"), 0); }, true},
  };
  for (const Case& c : cases) {
    // Stored anew for each case, as the previous set-up may have cleared it.
    StoreTable(99, 0, BOUND_EXACT, 5);
    c.set_up();
    EXPECT_EQ(ProbeTable(99, 0, -10, 10), c.clears ? TT_NO_SCORE : 5) << c.name;
    // Whether it succeeds or refuses, a set-up must leave board_key equal to the key computed
    // afresh from the board.
    EXPECT_EQ(board_key, ComputeKey()) << c.name;
  }
  std::remove(fen_file.c_str());
}

// Builds the expected report for hply lo up to but not including hi. Any hply absent from counts
// is printed as 0, and total is passed in separately.
static std::string Occupancy(int lo, int hi, const std::map<int, int>& counts, int total) {
  std::string out;
  char item[64];
  for (int h = lo; h < hi; ++h) {
    auto it = counts.find(h);
    std::snprintf(item, sizeof item, "hply %3d: %10d     ", h, it == counts.end() ? 0 : it->second);
    out += item;
    // Lines break after multiples of 3, not after every third item, so a report starting at 10 has
    // 10, 11 and 12 on its first line.
    if (h % 3 == 0) out += "\n";
  }
  // 41666 is the entry count of a 1 MB table, so the report matches only while the table has that
  // size.
  return out + "\nTotal entries: " + std::to_string(total) + "\tTable size: 41666" +
         "\tTable memory footprint: 1 MB\n";
}

TEST(TTable, OccupancyReport) {
  InitEngineForTests();
  // Keys 1 to 7 fall into different slots, so no store replaces another and each entry can be
  // counted.
  StoreTable(1, 0, BOUND_EXACT, 0);
  StoreTable(2, 5, BOUND_EXACT, 0);
  StoreTable(3, 5, BOUND_LOWER, 0);
  StoreTable(4, 19, BOUND_UPPER, 0);
  StoreTable(5, 20, BOUND_EXACT, 0);  // outside the window at hply 0
  StoreTable(6, 49, BOUND_EXACT, 0);
  StoreTable(7, 50, BOUND_EXACT, 0);
  hply = 0;
  std::string at0 = Captured(PrintTableOccupancy);
  EXPECT_EQ(at0, Occupancy(0, 20, {{0, 1}, {5, 2}, {19, 1}}, 4));
  // The first line holds h = 0 alone, the next 1, 2 and 3.
  EXPECT_EQ(at0.substr(0, at0.find('\n') + 1), "hply   0:          1     \n");
  // The window runs from 20 below hply to 19 above it, cut off at 0. At 30 it covers 10 to 49, so
  // the entries at 0, 5 and 50 drop out of both the lines and the total.
  hply = 30;
  EXPECT_EQ(Captured(PrintTableOccupancy),
            Occupancy(10, 50, {{19, 1}, {20, 1}, {49, 1}}, 3));
  ClearTable();
  hply = 0;
  // Empty slots must not be counted as entries at hply 0, which this window includes.
  EXPECT_EQ(Captured(PrintTableOccupancy), Occupancy(0, 20, {}, 0));
}
