// The xboard protocol, version 2, on standard input and output. Entered from
// the console's "xboard" command; never returns.
#pragma once

constexpr int XBOARD_LINE_SIZE = 256;

[[noreturn]] void XboardLoop();
