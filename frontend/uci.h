// The UCI protocol on standard input and output. Entered from the console's
// "uci" command for the rest of the run: it returns at "quit" or when the
// input ends, and the program then ends as after "exit".
#pragma once

void UciLoop();
