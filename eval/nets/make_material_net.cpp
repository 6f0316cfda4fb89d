// Writes the material-only starting net (eval/nnue_material.cpp) to the
// file named on the command line: how eval/nets/default.vnn was made
// before a trained net took its place.
#include <cstdio>
#include <string>

#include "eval/nnue_material.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.vnn\n", argv[0]);
    return 2;
  }
  std::string error;
  if (!WriteNetFile(argv[1], MaterialNetParameters(), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
