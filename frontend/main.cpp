#include "frontend/config.h"
#include "frontend/console.h"

int main() {
  PrintBanner();
  Startup();
  ConsoleLoop();
  return 0;
}
