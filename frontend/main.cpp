#include <cstdio>

#include "frontend/config.h"
#include "frontend/console.h"

int main() {
  // The console reads its words through stdio, and the UCI loop it may hand
  // over to reads the descriptor itself: unbuffered, stdio holds back no
  // byte after the word "uci" where that loop could not find it.
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  PrintBanner();
  Startup();
  ConsoleLoop();
  return 0;
}
