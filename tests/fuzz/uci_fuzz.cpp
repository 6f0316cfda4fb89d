// The UCI loop: any bytes as the lines an interface sends after "uci", read
// by the real loop through its own reader, with the engine's searches held
// under the fuzz ceilings whatever limits "go" asks for, and "stop" read by
// the searches' polls. Book files are opened in the sandbox, and the table
// grows to a few megabytes at most. Every input is played once with each of
// the two searches.
#include <fcntl.h>
#include <unistd.h>

#include "board/board.h"
#include "frontend/uci.h"
#include "fuzz_support.h"
#include "platform/uciinput.h"
#include "sandbox.h"
#include "search/driver.h"
#include "search/rootmoves.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  InitEngineOnce();
  InitSandbox();
  for (int mode : {SEARCH_CLASSIC, SEARCH_TOURNAMENT}) {
    ResetEngine();
    search_mode = mode;
    ResetSandbox();
    int input = open(MemoryFile(0, data, size), O_RDONLY);
    FUZZ_CHECK(input >= 0);
    uci_input_fd = input;
    SandboxOn();
    UciLoop();
    SandboxOff();
    uci_input_fd = STDIN_FILENO;
    close(input);
    FUZZ_CHECK(uci_input_polling == 0);
    FUZZ_CHECK(search_pondering == 0 && mate_search_moves == 0 && root_filter_on == 0);
    FUZZ_CHECK(ply == 0);
    CheckPosition();
  }
  return 0;
}
