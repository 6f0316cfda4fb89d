// The console can be told to read and write any file by name ("load",
// "makebookpgn"). Inputs from the fuzzer must not reach the machine's files:
// while the sandbox is on, every file the engine opens by name is looked up
// in a scratch folder, and names that would leave it are refused as missing
// files are. Built into the targets that link with -Wl,--wrap=fopen.
#pragma once

#include <string>

// Creates the scratch folder once.
void InitSandbox();
// Empties the scratch folder and writes the fixture files into it.
void ResetSandbox();
void SandboxOn();
void SandboxOff();
// The PGN and FEN fixtures a console session finds by these names.
extern const char SANDBOX_PGN[];
extern const char SANDBOX_FEN[];
extern const char SANDBOX_BOOK[];
