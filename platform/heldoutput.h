// Standard output held back for a while and then shown, whole or without
// some of its lines. Start-up's lines wait this way for the first command:
// a chess GUI takes some of their words for a failed start.
#pragma once

// From now on what the program writes to standard output is kept in memory
// instead (when no memory file can be made, nothing is held: the output
// goes out as usual).
void HoldOutput();
// Standard output is written again; what was held stays held.
void StopHoldingOutput();
// Whether held output waits for ShowHeldOutput.
int OutputHeld();
// Writes the held output out, leaving out every line that contains one of
// the `count` phrases (none: all of it), and forgets it. A program that
// ends with output still held shows all of it, so that no reason for a
// failed start is lost.
void ShowHeldOutput(const char* const* left_out, int count);
// Whether standard input has bytes to read, or has ended, within
// `milliseconds`; nothing is read.
int InputArrivesWithin(int milliseconds);
