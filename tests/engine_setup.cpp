/*
 * Fills the engine's global state in layers: tables, then a position read through the FEN file
 * loader, then search limits.
 */
#include "engine_setup.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "board/board.h"
#include "board/keys.h"
#include "platform/settings.h"
#include "search/limits.h"
#include "search/newgame.h"
#include "search/ttable.h"

void InitEngineForTests() {
  // A table that already exists is kept at its size.
  if (tt_base == nullptr) {
    tt_size_mb = 1;
    AllocateTable();
  }
  InitMoveTables();
  InitZobrist();
  NewGame(1);
}

void LoadFenText(const std::string& fen) {
  // The process id keeps tests running in parallel off each other's file.
  std::string path = (std::filesystem::temp_directory_path() /
                      ("varnholt-fen-" + std::to_string(getpid()) + ".fen"))
                         .string();
  {
    // The inner scope closes the stream, flushing the text before LoadFEN reads it.
    std::ofstream out(path);
    out << fen;
  }
  LoadFEN(path.c_str());
  std::remove(path.c_str());
}

void ReadyTournamentSearchToDepth(const std::string& fen, int depth) {
  InitEngineForTests();
  LoadFenText(fen);
  search_mode = SEARCH_TOURNAMENT;
  max_depth = depth;
  // About 11.6 days in milliseconds, so depth ends the search first.
  time_limit_ms = 1000000000;
  time_target_ms = 0;
}
