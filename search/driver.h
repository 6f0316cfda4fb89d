// Choosing the engine's move: the book first, then iterative deepening.
#pragma once

constexpr int OUTPUT_CONSOLE = 1;
constexpr int OUTPUT_XBOARD = 2;
constexpr int DEFAULT_MAX_DEPTH = 6;
constexpr int DEFAULT_TIME_LIMIT_MS = 10000000;
constexpr int BOOK_MAX_HPLY = 20;

extern int max_depth;
extern int time_limit_ms;

void SearchBestMove(int output_mode);
