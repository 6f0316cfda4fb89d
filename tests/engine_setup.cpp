#include "engine_setup.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "board/board.h"
#include "board/keys.h"
#include "search/newgame.h"
#include "search/ttable.h"

void InitEngineForTests() {
  if (tt_base == nullptr) {
    tt_size_mb = 1;
    AllocateTable();
  }
  InitMoveTables();
  InitZobrist();
  NewGame(1);
}

void LoadFenText(const std::string& fen) {
  std::string path = (std::filesystem::temp_directory_path() /
                      ("varnholt-fen-" + std::to_string(getpid()) + ".fen"))
                         .string();
  {
    std::ofstream out(path);
    out << fen;
  }
  LoadFEN(path.c_str());
  std::remove(path.c_str());
}
