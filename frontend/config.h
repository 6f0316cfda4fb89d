// Start-up: the INI file, the banner and the order in which the engine's
// tables and memory are set up.
#pragma once

#include "platform/settings.h"

constexpr int INI_KEY_COUNT = 5;
constexpr int INI_KEY_BUFFER = 44;
constexpr int INI_VALUE_BUFFER = 256;
extern const char INI_FILENAME[];     // "varnholt_5_00.ini"
extern const char VERSION_TEXT[];     // reported to the console and to xboard
extern const char BUILD_DATE_TEXT[];
extern const char ini_keys[INI_KEY_COUNT][40];

void PrintBanner();
void Startup();
void ReadIniFile(const char* name);
// One line each for the INI file and the book that start-up used, or that
// it found none and uses the defaults, every line led by `prefix` (a
// protocol's comment or information mark). No line says "not found": xboard
// takes such a line for an engine that failed to start.
void ReportDataFiles(const char* prefix);
// Whether start-up found an INI file.
int IniFileFound();
// Whether the INI file gave TRANSPOSITION_TABLE_MEMORY_MB a usable size (the
// last time SetIniKey set it).
int IniChoseTableSize();
int FindIniKey(const char* word);
void SetIniKey(const char* key, const char* value, int use_default);
