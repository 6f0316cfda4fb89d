// What separates words in every text the engine reads: console and protocol
// lines, INI and FEN files, PGN games. The C locale's white space, spelled
// out, so that no locale and no sign of a char can change it.
#pragma once

inline bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
