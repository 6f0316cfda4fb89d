// The console: any bytes as the standard input of a program that has just
// started, read word by word by the real loop, with the computer's searches
// held under the fuzz ceilings. "xboard" hands the rest of the input to the
// protocol loop as it does for a person, and "uci" to the UCI loop. Files
// are opened in a sandbox. Every input is played once with each of the two
// searches.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "board/board.h"
#include "book/book.h"
#include "book/compiler.h"
#include "frontend/config.h"
#include "frontend/console.h"
#include "fuzz_support.h"
#include "platform/uciinput.h"
#include "sandbox.h"
#include "search/driver.h"

static constexpr int BOOK_PLY_LIMIT = 20;

// A small book compiled from the sandbox's PGN, as a user's would be.
static void LoadSandboxBook() {
  ResetSandbox();
  SandboxOn();
  FUZZ_CHECK(CompileBook(SANDBOX_PGN, SANDBOX_BOOK, BOOK_PLY_LIMIT) == 1);
  std::snprintf(book_filename, sizeof book_filename, "%s", SANDBOX_BOOK);
  AllocateBook();
  FUZZ_CHECK(LoadBook(book_filename) == 1);
  SandboxOff();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  InitEngineOnce();
  InitSandbox();
  static bool book_loaded = false;
  if (!book_loaded) {
    LoadSandboxBook();
    book_loaded = true;
  }
  for (int mode : {SEARCH_CLASSIC, SEARCH_TOURNAMENT}) {
    ResetEngine();
    search_mode = mode;
    ResetSandbox();
    // "uci" hands over to a loop that reads a descriptor, not stdio: it
    // reads the same bytes again, as lines.
    int uci_input = open(MemoryFile(0, data, size), O_RDONLY);
    FUZZ_CHECK(uci_input >= 0);
    uci_input_fd = uci_input;
    std::vector<char> text(data, data + size);
    FILE* input = fmemopen(text.data(), text.size(), "r");
    FUZZ_CHECK(input != nullptr);
    FILE* saved = stdin;
    stdin = input;
    SandboxOn();
    ConsoleLoop();
    SandboxOff();
    stdin = saved;
    std::fclose(input);
    uci_input_fd = STDIN_FILENO;
    close(uci_input);
    FUZZ_CHECK(ply == 0);
    CheckPosition();
  }
  return 0;
}
