// The xboard protocol, version 2, on standard input and output. Entered from
// the console's "xboard" command for the rest of the run: it returns at
// "quit" or when the input ends, and the program then ends as after "exit".
#pragma once

constexpr int XBOARD_LINE_SIZE = 256;

// xboard takes an engine line that contains any of these for a failed start.
constexpr int XBOARD_FAILURE_PHRASE_COUNT = 4;
extern const char* const XBOARD_FAILURE_PHRASES[XBOARD_FAILURE_PHRASE_COUNT];

void XboardLoop();
