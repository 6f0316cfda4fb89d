// The search limits that an interface's time-control commands set: a fixed
// time per move, a fixed depth, or a slice of the engine's clock. Each reader
// takes the whole command line; a line without a sound number changes nothing.
#pragma once

// Forgets the increment of an earlier "level" (entering protocol mode).
void ResetTimeControl();
// "st N": N seconds per move, depth unbounded.
void ReadFixedTime(const char* line);
// "sd N": depth N, time unbounded.
void ReadFixedDepth(const char* line);
// "level MPS BASE INC": the increment and the moves per session are kept,
// for the next "time".
void ReadLevel(const char* line);
// "time N": the engine's clock, N centiseconds; budget a slice of it.
void ReadClockTime(const char* line);
// The budget in milliseconds for one move with the clock at remaining_cs.
int XboardTimeBudget(int remaining_cs, int increment_ms);
