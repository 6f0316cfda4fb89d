#include "frontend/ucioptions.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/chess960.h"
#include "book/book.h"
#include "frontend/config.h"
#include "eval/nnue.h"
#include "frontend/timecontrol.h"
#include "platform/datapath.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "search/driver.h"
#include "search/limits.h"
#include "search/strength.h"
#include "search/threads.h"
#include "search/ttable.h"

static constexpr int HASH_MIN_MB = 1;
// Far beyond what one probe per horizon node can use, and within the
// entries an int counts.
static constexpr int HASH_MAX_MB = 16384;
// What GUIs and testing frameworks commonly start an engine with.
static constexpr int HASH_DEFAULT_MB = 16;
static constexpr int MULTIPV_MIN = 1;
static constexpr int MOVE_OVERHEAD_MIN_MS = 0;
static constexpr int OPTION_NAME_SIZE = 64;

int uci_hash_max_mb = HASH_MAX_MB;
int uci_hash_default_mb = HASH_DEFAULT_MB;
int uci_hash_mb = HASH_DEFAULT_MB;
int uci_ponder;

static void Reply(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

static int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

void SizeTableForUci() {
  int wanted = Clamp(IniChoseTableSize() ? tt_size_mb : uci_hash_default_mb, HASH_MIN_MB, uci_hash_max_mb);
  if (ResizeTableBytes(wanted * BYTES_PER_MIB)) {
    uci_hash_mb = wanted;
    return;
  }
  uci_hash_mb = Clamp(static_cast<int>(TableBytes() / BYTES_PER_MIB), HASH_MIN_MB, uci_hash_max_mb);
}

// A spin's number held within its range; false, after saying what the
// option needs, when the value starts with no number or with one beyond a
// long.
static bool ReadSpin(const UciOption& option, const char* value, int* out) {
  char* end = nullptr;
  errno = 0;
  long number = std::strtol(value, &end, 10);
  if (end == value || errno == ERANGE) {
    std::printf("info string %s needs a number%s%s\n", option.name, option.unit != nullptr ? " of " : "",
                option.unit != nullptr ? option.unit : "");
    std::fflush(stdout);
    return false;
  }
  const int low = *option.low;
  const int high = *option.high;
  *out = number < low ? low : number > high ? high : static_cast<int>(number);
  return true;
}

static void SetSpin(const UciOption& option, const char* value) {
  int number = 0;
  if (ReadSpin(option, value, &number)) *option.value = number;
}

static void SetCheck(const UciOption& option, const char* value) {
  if (strcasecmp(value, "true") == 0) {
    *option.value = 1;
  } else if (strcasecmp(value, "false") == 0) {
    *option.value = 0;
  } else {
    std::printf("info string %s is true or false\n", option.name);
    std::fflush(stdout);
  }
}

// A refused combo names its words: "a or b", "a, b or c".
static void SetCombo(const UciOption& option, const char* value) {
  int count = 0;
  for (; option.choices[count] != nullptr; ++count) {
    if (strcasecmp(value, option.choices[count]) == 0) {
      *option.value = count;
      return;
    }
  }
  std::printf("info string %s is ", option.name);
  for (int i = 0; i < count; ++i)
    std::printf("%s%s", i == 0 ? "" : i == count - 1 ? " or " : ", ", option.choices[i]);
  Reply("\n");
}

// The table is resized only when the size changes: a resize empties it.
static void SetHash(const UciOption& option, const char* value) {
  int size = 0;
  if (!ReadSpin(option, value, &size) || size == uci_hash_mb) return;
  if (!ResizeTableBytes(size * BYTES_PER_MIB)) {
    std::printf("info string no memory for a Hash of %d MB: the table keeps its %d MB\n", size, uci_hash_mb);
    std::fflush(stdout);
    return;
  }
  uci_hash_mb = size;
}

static void PressClearHash(const UciOption&, const char*) { ClearTable(); }

static const char* BookFileText() { return book_filename; }

// A name is looked up as start-up looks up the INI's book (working folder,
// beside the program, the installed data folder); a path, as GUIs give
// one, may be longer than the INI's book names.
static void SetBookFile(const UciOption&, const char* value) {
  if (std::strlen(value) >= DATA_PATH_SIZE - 1) {
    std::printf("info string a book file name has at most %d characters\n", DATA_PATH_SIZE - 2);
    std::fflush(stdout);
    return;
  }
  char path[DATA_PATH_SIZE];
  FindDataFile(value, path);
  int result = ReplaceBook(path);
  if (result == BOOK_REPLACED) {
    std::snprintf(book_path, sizeof book_path, "%s", path);
    // The handshake shows the name while it fits the INI's buffer.
    if (std::strlen(value) < sizeof book_filename) std::snprintf(book_filename, sizeof book_filename, "%s", value);
    std::printf("info string book %s loaded, %d entries\n", path, book_entries);
  } else {
    const char* why = result == BOOK_FILE_MISSING      ? "not found"
                      : result == BOOK_FILE_UNREADABLE ? "not a book of this version"
                                                       : "too large for the memory";
    std::printf("info string book file %s %s: the book in memory is kept\n", value, why);
  }
  std::fflush(stdout);
}

// A level plays the tournament search: asking for one selects it, and so
// does any UCI_LimitStrength while a level is asked for. It plays the
// levels' evaluation too, but only while it lasts: the evaluation chosen
// for full strength comes back with it.
static void SetLimitStrength(const UciOption& option, const char* value) {
  SetCheck(option, value);
  if (strength_limited) search_mode = SEARCH_TOURNAMENT;
  SettleLevelEvaluation();
}

// The top of the range is full strength, whatever UCI_LimitStrength says.
static void SetElo(const UciOption& option, const char* value) {
  SetSpin(option, value);
  SettleLevelEvaluation();
}

// The listing shows the choice for full strength, which a level keeps for
// when it ends.
static void SetTournamentEval(const UciOption& option, const char* value) {
  SetCombo(option, value);
  SettleLevelEvaluation();
}

// A combo stores the index of its word.
static_assert(SEARCH_CLASSIC == 0 && SEARCH_TOURNAMENT == 1);
static const char* const SEARCH_MODE_NAMES[] = {"classic", "tournament", nullptr};

static const char* EvalFileText() { return NetFileName(); }

// The built-in net's name (the option's default, which GUIs send back)
// selects it; anything else is a net file's path. A file that cannot be
// used leaves the net in use.
static void SetEvalFile(const UciOption&, const char* value) {
  if (value[0] == 0 || std::strcmp(value, BuiltInNetName()) == 0) {
    UseBuiltInNet();
    std::printf("info string evaluation net: %s\n", NetDescription());
  } else {
    std::string error;
    if (LoadNetFile(value, &error)) {
      std::printf("info string evaluation net: %s\n", NetDescription());
    } else {
      std::printf("info string %s: the net in use is kept (%s)\n", error.c_str(), NetDescription());
    }
  }
  std::fflush(stdout);
}

// In the handshake's order. Threads is read as each search starts, so a new
// count takes effect between searches.
const UciOption uci_options[] = {
    {.name = "Hash", .type = UCI_SPIN, .value = &uci_hash_mb, .low = &HASH_MIN_MB, .high = &uci_hash_max_mb,
     .unit = "megabytes", .set = SetHash},
    {.name = "OwnBook", .type = UCI_CHECK, .value = &book_enabled},
    {.name = "BookFile", .type = UCI_STRING, .text = BookFileText, .set = SetBookFile},
    {.name = "Clear Hash", .type = UCI_BUTTON, .set = PressClearHash},
    {.name = "SearchMode", .type = UCI_COMBO, .value = &search_mode, .choices = SEARCH_MODE_NAMES},
    {.name = "TournamentEval", .type = UCI_COMBO, .value = &full_strength_eval, .choices = EVAL_NAMES,
     .set = SetTournamentEval},
    {.name = "EvalFile", .type = UCI_STRING, .text = EvalFileText, .set = SetEvalFile},
    {.name = "Ponder", .type = UCI_CHECK, .value = &uci_ponder},
    {.name = "MultiPV", .type = UCI_SPIN, .value = &multipv_lines, .low = &MULTIPV_MIN, .high = &MAX_MULTIPV,
     .unit = "lines"},
    {.name = "UCI_LimitStrength", .type = UCI_CHECK, .value = &strength_limited, .set = SetLimitStrength},
    {.name = "UCI_Elo", .type = UCI_SPIN, .value = &strength_elo, .low = &STRENGTH_MIN_ELO, .high = &STRENGTH_MAX_ELO,
     .set = SetElo},
    {.name = "Move Overhead", .type = UCI_SPIN, .value = &uci_move_overhead_ms, .low = &MOVE_OVERHEAD_MIN_MS,
     .high = &MOVE_OVERHEAD_MAX_MS, .unit = "milliseconds"},
    // Castles are read and written as the king taking its own rook from the
    // next "position" on, whose FEN may then place the pieces as 960 does.
    {.name = "UCI_Chess960", .type = UCI_CHECK, .value = &chess960},
    {.name = "Threads", .type = UCI_SPIN, .value = &search_threads, .low = &MIN_SEARCH_THREADS,
     .high = &MAX_SEARCH_THREADS, .unit = "threads"},
};
const int uci_option_count = sizeof uci_options / sizeof uci_options[0];

static void PrintOption(const UciOption& option) {
  std::printf("option name %s type ", option.name);
  switch (option.type) {
    case UCI_CHECK:
      std::printf("check default %s\n", *option.value ? "true" : "false");
      break;
    case UCI_SPIN:
      std::printf("spin default %d min %d max %d\n", *option.value, *option.low, *option.high);
      break;
    case UCI_COMBO:
      std::printf("combo default %s", option.choices[*option.value]);
      for (const char* const* choice = option.choices; *choice != nullptr; ++choice) std::printf(" var %s", *choice);
      std::printf("\n");
      break;
    case UCI_STRING:
      std::printf("string default %s\n", option.text()[0] != 0 ? option.text() : "<empty>");
      break;
    case UCI_BUTTON:
      std::printf("button\n");
      break;
  }
}

void PrintUciOptions() {
  for (const UciOption& option : uci_options) PrintOption(option);
}

static const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

static const char* WordEnd(const char* p) {
  while (*p != 0 && !IsBlank(*p)) ++p;
  return p;
}

static bool WordIs(const char* p, const char* word) {
  size_t length = std::strlen(word);
  return std::strncmp(p, word, length) == 0 && (p[length] == 0 || IsBlank(p[length]));
}

// Reads "name <words> [value <text>]" from the text after the command: the
// name's words joined by single blanks (cut to the buffer), and the value,
// blanks at its ends trimmed, or nullptr when there is none.
static const char* ReadNameAndValue(const char* p, char* name, char* value, int value_size) {
  p = SkipBlanks(p);
  if (!WordIs(p, "name")) return nullptr;
  p = SkipBlanks(WordEnd(p));
  int length = 0;
  while (*p != 0 && !WordIs(p, "value")) {
    const char* end = WordEnd(p);
    if (length > 0 && length < OPTION_NAME_SIZE - 1) name[length++] = ' ';
    for (; p < end; ++p)
      if (length < OPTION_NAME_SIZE - 1) name[length++] = *p;
    p = SkipBlanks(p);
  }
  name[length] = 0;
  if (*p == 0) return name;
  p = SkipBlanks(WordEnd(p));
  int end = static_cast<int>(std::strlen(p));
  while (end > 0 && IsBlank(p[end - 1])) --end;
  if (end > value_size - 1) end = value_size - 1;
  std::memcpy(value, p, static_cast<size_t>(end));
  value[end] = 0;
  return name;
}


static const UciOption* FindOption(const char* name) {
  for (const UciOption& option : uci_options)
    if (strcasecmp(name, option.name) == 0) return &option;
  return nullptr;
}

static void SetOption(const UciOption& option, const char* value) {
  if (option.set != nullptr) {
    option.set(option, value);
    return;
  }
  switch (option.type) {
    case UCI_CHECK:
      SetCheck(option, value);
      break;
    case UCI_SPIN:
      SetSpin(option, value);
      break;
    case UCI_COMBO:
      SetCombo(option, value);
      break;
    case UCI_STRING:
    case UCI_BUTTON:
      break;
  }
}

void SetUciOption(const char* text) {
  char name[OPTION_NAME_SIZE];
  char value[DATA_PATH_SIZE] = "";
  if (ReadNameAndValue(text, name, value, sizeof value) == nullptr) return;
  const UciOption* option = FindOption(name);
  if (option == nullptr) {
    std::printf("info string no option %s\n", name);
    std::fflush(stdout);
    return;
  }
  SetOption(*option, value);
}
