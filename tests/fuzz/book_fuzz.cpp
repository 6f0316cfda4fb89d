// Book files: any bytes as the book the program starts with, read once as
// the engine's own book and once as a Polyglot book (.bin). Sizing and
// loading take them as they come; a move chosen from them is one of the
// records for the position, and a search plays only a move the position
// allows, however the record's move bytes read.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "board/makemove.h"
#include "book/book.h"
#include "book/polyglot.h"
#include "frontend/config.h"
#include "fuzz_support.h"
#include "search/driver.h"
#include "search/search.h"

static constexpr int PLIES_PLAYED = 4;

static constexpr int MAX_CHOICES = 256;

static bool IsRecordForPosition(Move move) {
  if (book_format == BOOK_FORMAT_POLYGLOT) {
    Move moves[MAX_CHOICES];
    int weights[MAX_CHOICES];
    int count = PolyglotBookMoves(OpeningBook, book_entries, moves, weights, MAX_CHOICES);
    for (int i = 0; i < count; ++i)
      if (moves[i].id == move.id) return weights[i] > 0;
    return false;
  }
  for (int i = 0; i < book_entries; ++i)
    if (OpeningBook[i].key == board_key && OpeningBook[i].move.id == move.id) return true;
  return false;
}

static char polyglot_link[64];

static void RemoveLink() { unlink(polyglot_link); }

// A name ending in .bin for the same bytes: a link to the memory file.
static const char* PolyglotName(const char* memory_name) {
  if (polyglot_link[0] == 0) {
    std::snprintf(polyglot_link, sizeof polyglot_link, "/tmp/varnholt-fuzz-book-%d.bin", static_cast<int>(getpid()));
    unlink(polyglot_link);
    if (symlink(memory_name, polyglot_link) != 0) std::abort();
    std::atexit(RemoveLink);
  }
  return polyglot_link;
}

static void PlayFromBook(const char* name) {
  ResetEngine();
  // The book is what is under test; one iteration is search enough.
  max_depth = 1;
  std::snprintf(book_filename, sizeof book_filename, "%s", name);
  AllocateBook();
  LoadBook(book_filename);
  FUZZ_CHECK(book_entries >= 0 && book_entries <= book_size);
  for (int played = 0; played < PLIES_PLAYED; ++played) {
    Move chosen = ChooseBookMove();
    if (chosen.id != 0) FUZZ_CHECK(IsRecordForPosition(chosen));
    RunSearch(OUTPUT_CONSOLE);
    Move best = pv[0][0];
    if (best.id == 0 || !MakeMove(best)) break;
    ply = 0;
    CheckPosition();
  }
  FreeBook();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InitEngineOnce();
  const char* name = MemoryFile(0, data, size);
  PlayFromBook(name);
  PlayFromBook(PolyglotName(name));
  return 0;
}
