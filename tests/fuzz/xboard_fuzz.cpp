// The xboard driver: any bytes as the protocol lines an interface sends after
// "xboard", read by the real loop, with the engine's searches held under the
// fuzz ceilings whatever time controls the lines set. Every input is played
// once with each of the two searches.
#include <cstdio>
#include <vector>

#include "board/board.h"
#include "frontend/xboard.h"
#include "search/driver.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  InitEngineOnce();
  for (int mode : {SEARCH_CLASSIC, SEARCH_TOURNAMENT}) {
    ResetEngine();
    search_mode = mode;
    std::vector<char> text(data, data + size);
    FILE* input = fmemopen(text.data(), text.size(), "r");
    FUZZ_CHECK(input != nullptr);
    FILE* saved = stdin;
    stdin = input;
    XboardLoop();
    stdin = saved;
    std::fclose(input);
    FUZZ_CHECK(ply == 0);
    CheckPosition();
  }
  return 0;
}
