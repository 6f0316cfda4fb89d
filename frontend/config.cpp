#include "frontend/config.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "board/keys.h"
#include "book/book.h"
#include "platform/clock.h"
#include "platform/datapath.h"
#include "search/newgame.h"
#include "search/strength.h"
#include "search/ttable.h"

const char INI_FILENAME[] = "varnholt_5_00.ini";
const char VERSION_TEXT[] = "5.03 JA";
const char BUILD_DATE_TEXT[] = "October 07, 2010";

const char ini_keys[INI_KEY_COUNT][40] = {"TRANSPOSITION_TABLE_MEMORY_MB", "OPENING_BOOK_FILENAME",
                                          "SEARCH_MODE", "TOURNAMENT_EVAL", "STRENGTH_ELO"};

enum IniKeyIndex {
  KEY_TT_MB = 0,
  KEY_BOOK_FILENAME = 1,
  KEY_SEARCH_MODE = 2,
  KEY_TOURNAMENT_EVAL = 3,
  KEY_STRENGTH_ELO = 4
};

// Anything but the tournament search's name keeps the classical search, so
// that a mistyped value never changes how the engine plays unannounced.
static void SetSearchMode(const char* value, int use_default) {
  search_mode = SEARCH_CLASSIC;
  if (use_default || std::strcmp(value, "classic") == 0) return;
  if (std::strcmp(value, "tournament") == 0) {
    search_mode = SEARCH_TOURNAMENT;
    return;
  }
  std::printf("Unknown SEARCH_MODE %s - using the classic search.\n", value);
}

// Likewise the tournament search keeps the engine's evaluation unless the
// tapered one or the net is named.
static void SetTournamentEval(const char* value, int use_default) {
  full_strength_eval = EVAL_CLASSIC;
  if (use_default) return;
  int eval = EvaluationNamed(value);
  if (eval >= 0) {
    full_strength_eval = eval;
    return;
  }
  std::printf("Unknown TOURNAMENT_EVAL %s - using the classic evaluation.\n", value);
}

// A playing level for people: a rating within the levels' range. Anything
// that is no number keeps full strength, so that a typo never weakens the
// engine unannounced; a rating at or past the top is full strength too.
static void SetStrengthElo(const char* value, int use_default) {
  strength_limited = 0;
  strength_elo = STRENGTH_MAX_ELO;
  if (use_default) return;
  char* end = nullptr;
  long elo = std::strtol(value, &end, 10);
  if (end == value || *end != 0) {
    std::printf("Unknown STRENGTH_ELO %s - playing at full strength.\n", value);
    return;
  }
  if (elo >= STRENGTH_MAX_ELO) return;
  strength_limited = 1;
  strength_elo = elo < STRENGTH_MIN_ELO ? STRENGTH_MIN_ELO : static_cast<int>(elo);
}

void PrintBanner() {
  std::printf("\n");
  std::printf("VARNHOLT\n");
  std::printf("------------\n");
  std::printf("Version %s\n", VERSION_TEXT);
  std::printf("%s Build\n", BUILD_DATE_TEXT);
  std::printf("A classical chess engine for the console and xboard.\n");
  std::printf("Alpha-beta search, capture search, transposition table.\n");
  std::printf("Opening book compiled from PGN games;\n  plays at the console or under a chess GUI.\n");
  std::printf("\nType help for commands\n");
  std::printf("\n");
}

int FindIniKey(const char* word) {
  for (int i = 0; i < INI_KEY_COUNT; ++i)
    if (std::strcmp(word, ini_keys[i]) == 0) return i;
  return -1;
}

// The leading decimal integer of a word, 0 when there is none; numbers past
// the range of an int are held at its ends rather than wrapped.
static int LeadingInt(const char* word) {
  long value = std::strtol(word, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// Whether the INI file chose the table's size, rather than the default.
static int table_size_chosen;

// A size of no megabytes (0, negative, no number at all) is a typo: the
// engine starts with the default table rather than not at all, so that a
// GUI can still start it. A size the machine cannot give is still refused.
static int TableSizeFromIni(const char* value) {
  int mb = LeadingInt(value);
  table_size_chosen = mb >= 1 ? 1 : 0;
  if (mb >= 1) return mb;
  std::printf("TRANSPOSITION_TABLE_MEMORY_MB \"%s\" is no size in MB - using %d MB.\n", value,
              TT_DEFAULT_MB);
  return TT_DEFAULT_MB;
}

void SetIniKey(const char* key, const char* value, int use_default) {
  switch (FindIniKey(key)) {
    case KEY_TT_MB:
      table_size_chosen = 0;
      tt_size_mb = use_default ? TT_DEFAULT_MB : TableSizeFromIni(value);
      break;
    case KEY_BOOK_FILENAME:
      // Names longer than the buffer are cut to its 39 characters.
      std::snprintf(book_filename, sizeof book_filename, "%s",
                    use_default ? DEFAULT_BOOK_FILENAME : value);
      break;
    case KEY_SEARCH_MODE:
      SetSearchMode(value, use_default);
      break;
    case KEY_TOURNAMENT_EVAL:
      SetTournamentEval(value, use_default);
      SettleLevelEvaluation();
      break;
    case KEY_STRENGTH_ELO:
      SetStrengthElo(value, use_default);
      SettleLevelEvaluation();
      break;
    default:
      break;
  }
}

void ReadIniFile(const char* name) {
  int found[INI_KEY_COUNT] = {};
  std::FILE* f = std::fopen(name, "r");
  if (f == nullptr) {
    std::printf("No %s file found - setting INI keys to default values.\n", name);
    for (int i = 0; i < INI_KEY_COUNT; ++i) SetIniKey(ini_keys[i], "", 1);
    return;
  }
  std::printf("%s found. Loading engine attributes.\n", name);
  char key[INI_KEY_BUFFER];
  char value[INI_VALUE_BUFFER];
  int c;
  while ((c = std::fgetc(f)) != EOF) {
    if (c != '#') continue;
    key[0] = 0;
    value[0] = 0;
    // Longer words are cut at the buffer's size; the rest of such a word is
    // then skipped as free text.
    if (std::fscanf(f, "%43s %255s", key, value) < 1) continue;
    int index = FindIniKey(key);
    if (index < 0) continue;
    SetIniKey(key, value, 0);
    found[index] = 1;
  }
  for (int i = 0; i < INI_KEY_COUNT; ++i)
    if (!found[i]) SetIniKey(ini_keys[i], "", 1);
  // A level plays the tournament search, whatever the search named.
  if (strength_limited) search_mode = SEARCH_TOURNAMENT;
  std::fclose(f);
}

// Whether start-up read a book, for the report to a protocol.
static int book_loaded;

void Startup() {
  // Found in the working folder, the path is the bare name, and start-up
  // prints what it always printed; found elsewhere, its lines name the path.
  ini_place = FindDataFile(INI_FILENAME, ini_path);
  ReadIniFile(ini_path);
  std::atexit(FreeTable);
  std::atexit(FreeBook);
  AllocateTable();
  book_place = FindDataFile(book_filename, book_path);
  AllocateBookFor(book_path);
  side = WHITE;
  xside = BLACK;
  ep = NO_EP;
  castle = CASTLE_ALL;
  InitMoveTables();
  InitZobrist();
  NewGame(1);
  book_loaded = LoadBook(book_path);
  SeedRandom(TickCountMs());
  SeedStrengthRandom(TickCountMs());
}

int IniFileFound() { return ini_place != PLACE_NONE ? 1 : 0; }

int IniChoseTableSize() { return table_size_chosen; }

// The places searched, for a report that found nothing.
static void PrintPlacesSearched() {
  const char* data_folder = DataFolder();
  if (data_folder[0] != 0)
    std::printf("in the working folder, beside the program or in %s", data_folder);
  else
    std::printf("in the working folder or beside the program");
}

void ReportDataFiles(const char* prefix) {
  if (ini_place != PLACE_NONE) {
    std::printf("%sINI file %s\n", prefix, ini_path);
  } else {
    std::printf("%sno INI file %s ", prefix, INI_FILENAME);
    PrintPlacesSearched();
    std::printf(": default settings\n");
  }
  if (book_loaded) {
    std::printf("%sbook %s, %d entries\n", prefix, book_path, book_entries);
  } else if (book_place != PLACE_NONE) {
    std::printf("%sbook %s cannot be read: no book moves\n", prefix, book_path);
  } else {
    std::printf("%sno book file %s", prefix, book_filename);
    if (std::strchr(book_filename, '/') == nullptr) {
      std::printf(" ");
      PrintPlacesSearched();
    }
    std::printf(": no book moves\n");
  }
  std::fflush(stdout);
}
