// The xboard protocol, version 2, on standard input and output. Entered from
// the console's "xboard" command for the rest of the run: it returns at
// "quit" or when the input ends, and the program then ends as after "exit".
#pragma once

constexpr int XBOARD_LINE_SIZE = 256;

void XboardLoop();
