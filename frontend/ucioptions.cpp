#include "frontend/ucioptions.h"

#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "board/chess960.h"
#include "book/book.h"
#include "frontend/config.h"
#include "frontend/timecontrol.h"
#include "platform/datapath.h"
#include "platform/text.h"
#include "search/driver.h"
#include "search/strength.h"
#include "search/threads.h"
#include "search/ttable.h"

enum UciOption {
  OPTION_HASH,
  OPTION_OWN_BOOK,
  OPTION_BOOK_FILE,
  OPTION_CLEAR_HASH,
  OPTION_SEARCH_MODE,
  OPTION_TOURNAMENT_EVAL,
  OPTION_PONDER,
  OPTION_MULTIPV,
  OPTION_LIMIT_STRENGTH,
  OPTION_ELO,
  OPTION_MOVE_OVERHEAD,
  OPTION_CHESS960,
  OPTION_THREADS,
  OPTION_COUNT
};

static const char* const OPTION_NAMES[OPTION_COUNT] = {
    "Hash",   "OwnBook", "BookFile",          "Clear Hash", "SearchMode", "TournamentEval",
    "Ponder", "MultiPV", "UCI_LimitStrength", "UCI_Elo", "Move Overhead", "UCI_Chess960",
    "Threads"};
// The SearchMode values, in the order of SEARCH_CLASSIC and SEARCH_TOURNAMENT.
static const char* const SEARCH_MODE_NAMES[] = {"classic", "tournament"};
// The TournamentEval values, in the order of EVAL_CLASSIC and EVAL_TAPERED.
static const char* const TOURNAMENT_EVAL_NAMES[] = {"classic", "tapered"};

static constexpr int HASH_MIN_MB = 1;
// Far beyond what one probe per horizon node can use, and within the
// entries an int counts.
static constexpr int HASH_MAX_MB = 16384;
// What GUIs and testing frameworks commonly start an engine with.
static constexpr int HASH_DEFAULT_MB = 16;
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

void PrintUciOptions() {
  for (int option = 0; option < OPTION_COUNT; ++option) {
    std::printf("option name %s type ", OPTION_NAMES[option]);
    switch (option) {
      case OPTION_HASH:
        std::printf("spin default %d min %d max %d\n", uci_hash_mb, HASH_MIN_MB, uci_hash_max_mb);
        break;
      case OPTION_OWN_BOOK:
        std::printf("check default %s\n", book_enabled ? "true" : "false");
        break;
      case OPTION_BOOK_FILE:
        std::printf("string default %s\n", book_filename[0] != 0 ? book_filename : "<empty>");
        break;
      case OPTION_CLEAR_HASH:
        std::printf("button\n");
        break;
      case OPTION_SEARCH_MODE:
        std::printf("combo default %s var %s var %s\n", SEARCH_MODE_NAMES[search_mode], SEARCH_MODE_NAMES[SEARCH_CLASSIC],
                    SEARCH_MODE_NAMES[SEARCH_TOURNAMENT]);
        break;
      case OPTION_TOURNAMENT_EVAL:
        std::printf("combo default %s var %s var %s\n", TOURNAMENT_EVAL_NAMES[tournament_eval],
                    TOURNAMENT_EVAL_NAMES[EVAL_CLASSIC], TOURNAMENT_EVAL_NAMES[EVAL_TAPERED]);
        break;
      case OPTION_PONDER:
        std::printf("check default %s\n", uci_ponder ? "true" : "false");
        break;
      case OPTION_MULTIPV:
        std::printf("spin default %d min 1 max %d\n", multipv_lines, MAX_MULTIPV);
        break;
      case OPTION_LIMIT_STRENGTH:
        std::printf("check default %s\n", strength_limited ? "true" : "false");
        break;
      case OPTION_ELO:
        std::printf("spin default %d min %d max %d\n", strength_elo, STRENGTH_MIN_ELO, STRENGTH_MAX_ELO);
        break;
      case OPTION_MOVE_OVERHEAD:
        std::printf("spin default %d min 0 max %d\n", uci_move_overhead_ms, MOVE_OVERHEAD_MAX_MS);
        break;
      case OPTION_CHESS960:
        std::printf("check default %s\n", chess960 ? "true" : "false");
        break;
      case OPTION_THREADS:
        std::printf("spin default %d min %d max %d\n", search_threads, MIN_SEARCH_THREADS, MAX_SEARCH_THREADS);
        break;
    }
  }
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

static int FindOption(const char* name) {
  for (int option = 0; option < OPTION_COUNT; ++option)
    if (strcasecmp(name, OPTION_NAMES[option]) == 0) return option;
  return -1;
}

// A spin option's value held within [low, high]; false, with `complaint`
// as the reply, when the value is no number an int can hold.
static bool ReadSpin(const char* value, int low, int high, const char* complaint, int* out) {
  char* end = nullptr;
  errno = 0;
  long number = std::strtol(value, &end, 10);
  if (end == value || errno == ERANGE) {
    Reply(complaint);
    return false;
  }
  *out = number < low ? low : number > high ? high : static_cast<int>(number);
  return true;
}

static void SetHash(const char* value) {
  int size = 0;
  if (!ReadSpin(value, HASH_MIN_MB, uci_hash_max_mb, "info string Hash needs a number of megabytes\n", &size))
    return;
  if (size == uci_hash_mb) return;
  if (!ResizeTableBytes(size * BYTES_PER_MIB)) {
    std::printf("info string no memory for a Hash of %d MB: the table keeps its %d MB\n", size, uci_hash_mb);
    std::fflush(stdout);
    return;
  }
  uci_hash_mb = size;
}

// A check option's value; `flag` is left alone, with a reply, when the
// value is neither word.
static void SetCheck(const char* name, const char* value, int* flag) {
  if (strcasecmp(value, "true") == 0) {
    *flag = 1;
  } else if (strcasecmp(value, "false") == 0) {
    *flag = 0;
  } else {
    std::printf("info string %s is true or false\n", name);
    std::fflush(stdout);
  }
}

static void SetMultiPv(const char* value) {
  ReadSpin(value, 1, MAX_MULTIPV, "info string MultiPV needs a number of lines\n", &multipv_lines);
}

// A name is looked up as start-up looks up the INI's book (working folder,
// beside the program, the installed data folder); a path, as GUIs give
// one, may be longer than the INI's book names.
static void SetBookFile(const char* value) {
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

static void SetSearchMode(const char* value) {
  for (int mode : {SEARCH_CLASSIC, SEARCH_TOURNAMENT}) {
    if (strcasecmp(value, SEARCH_MODE_NAMES[mode]) == 0) {
      search_mode = mode;
      return;
    }
  }
  Reply("info string SearchMode is classic or tournament\n");
}

static void SetTournamentEval(const char* value) {
  for (int eval : {EVAL_CLASSIC, EVAL_TAPERED}) {
    if (strcasecmp(value, TOURNAMENT_EVAL_NAMES[eval]) == 0) {
      tournament_eval = eval;
      return;
    }
  }
  Reply("info string TournamentEval is classic or tapered\n");
}

// A level plays the tournament search: asking for one selects it.
static void SetLimitStrength(const char* value) {
  SetCheck("UCI_LimitStrength", value, &strength_limited);
  if (strength_limited) search_mode = SEARCH_TOURNAMENT;
}

static void SetMoveOverhead(const char* value) {
  ReadSpin(value, 0, MOVE_OVERHEAD_MAX_MS, "info string Move Overhead needs a number of milliseconds\n",
           &uci_move_overhead_ms);
}

static void SetElo(const char* value) {
  ReadSpin(value, STRENGTH_MIN_ELO, STRENGTH_MAX_ELO, "info string UCI_Elo needs a number\n", &strength_elo);
}

void SetUciOption(const char* text) {
  char name[OPTION_NAME_SIZE];
  char value[DATA_PATH_SIZE] = "";
  if (ReadNameAndValue(text, name, value, sizeof value) == nullptr) return;
  switch (FindOption(name)) {
    case OPTION_HASH:
      SetHash(value);
      break;
    case OPTION_OWN_BOOK:
      SetCheck("OwnBook", value, &book_enabled);
      break;
    case OPTION_BOOK_FILE:
      SetBookFile(value);
      break;
    case OPTION_CLEAR_HASH:
      ClearTable();
      break;
    case OPTION_SEARCH_MODE:
      SetSearchMode(value);
      break;
    case OPTION_TOURNAMENT_EVAL:
      SetTournamentEval(value);
      break;
    case OPTION_PONDER:
      SetCheck("Ponder", value, &uci_ponder);
      break;
    case OPTION_MULTIPV:
      SetMultiPv(value);
      break;
    case OPTION_LIMIT_STRENGTH:
      SetLimitStrength(value);
      break;
    case OPTION_ELO:
      SetElo(value);
      break;
    case OPTION_MOVE_OVERHEAD:
      SetMoveOverhead(value);
      break;
    case OPTION_CHESS960:
      // Castles are read and written as the king taking its own rook from
      // the next "position" on, whose FEN may then place the pieces as 960
      // does.
      SetCheck("UCI_Chess960", value, &chess960);
      break;
    case OPTION_THREADS:
      ReadSpin(value, MIN_SEARCH_THREADS, MAX_SEARCH_THREADS, "info string Threads needs a number of threads\n",
               &search_threads);
      break;
    default:
      std::printf("info string no option %s\n", name);
      std::fflush(stdout);
      break;
  }
}
