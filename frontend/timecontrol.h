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
// A clock as UCI gives it (remaining and increment in milliseconds, the
// moves to the next control or 0) made into the search limits: depth 32 and
// a slice of the clock that never leaves the side below a small reserve
// (the tournament search: its own plan of an aim and a limit).
// Every protocol that hands over a clock in this form goes through here.
void SetClockLimits(int remaining_ms, int increment_ms, int moves_to_go);
// The budget in milliseconds that SetClockLimits gives.
int ClockBudget(int remaining_ms, int increment_ms, int moves_to_go);
