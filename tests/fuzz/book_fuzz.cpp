// Book files: any bytes as the book the program starts with. Sizing and
// loading take them as they come; a move chosen from them is one of the
// records for the position, and a search plays only a move the position
// allows, however the record's move bytes read.
#include <cstring>

#include "board/board.h"
#include "board/makemove.h"
#include "book/book.h"
#include "frontend/config.h"
#include "fuzz_support.h"
#include "search/driver.h"
#include "search/search.h"

static constexpr int PLIES_PLAYED = 4;

static bool IsRecordForPosition(Move move) {
  for (int i = 0; i < book_entries; ++i)
    if (OpeningBook[i].key == board_key && OpeningBook[i].move.id == move.id) return true;
  return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InitEngineOnce();
  ResetEngine();
  // The book is what is under test; one iteration is search enough.
  max_depth = 1;
  const char* name = MemoryFile(0, data, size);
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
  return 0;
}
