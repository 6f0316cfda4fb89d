// Puts the engine's tables and position into their start-up state for a unit
// test (each test runs in a process of its own).
#pragma once

#include <string>

void InitEngineForTests();
// Writes `fen` to a temporary file and loads it with LoadFEN.
void LoadFenText(const std::string& fen);
// A fresh engine at `fen`, set for a tournament search to `depth` with no
// clock (for SearchBestMove, which the caller runs with its output).
void ReadyTournamentSearchToDepth(const std::string& fen, int depth);
