// The xboard driver: any bytes as the protocol lines an interface sends after
// "xboard", read by the real loop through the shared reader of standard
// input (which an analysis polls), with the engine's searches held under the
// fuzz ceilings whatever time controls the lines set. Every input is played
// once with each of the two searches.
#include <fcntl.h>
#include <unistd.h>

#include "board/board.h"
#include "frontend/xboard.h"
#include "fuzz_support.h"
#include "platform/uciinput.h"
#include "search/driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  InitEngineOnce();
  for (int mode : {SEARCH_CLASSIC, SEARCH_TOURNAMENT}) {
    ResetEngine();
    search_mode = mode;
    int input = open(MemoryFile(0, data, size), O_RDONLY);
    FUZZ_CHECK(input >= 0);
    uci_input_fd = input;
    XboardLoop();
    uci_input_fd = STDIN_FILENO;
    close(input);
    FUZZ_CHECK(uci_input_polling == 0);
    FUZZ_CHECK(ply == 0);
    CheckPosition();
  }
  return 0;
}
