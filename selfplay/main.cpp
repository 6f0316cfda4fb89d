// varnholt_selfplay: a headless referee for matches between two UCI
// engines (the match: Elo, pentanomial counts and an SPRT for a change),
// and the maker of the balanced opening set its matches start from.
#include <cstdio>
#include <cstring>
#include <string>

#include "selfplay/cmdline.h"

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
    std::fputs(USAGE_TEXT, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  std::string error;
  if (std::strcmp(argv[1], "match") == 0) {
    MatchSettings settings;
    if (ParseMatchArgs(argc - 2, argv + 2, &settings, &error)) return RunMatch(settings);
  } else if (std::strcmp(argv[1], "openings") == 0) {
    OpeningMaking making;
    if (ParseOpeningArgs(argc - 2, argv + 2, &making, &error)) return MakeOpenings(making);
  } else {
    error = std::string("unknown command ") + argv[1];
  }
  std::fprintf(stderr, "varnholt_selfplay: %s\n%s", error.c_str(), USAGE_TEXT);
  return 2;
}
