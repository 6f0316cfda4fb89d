// The search limits that an interface's time-control commands set: a fixed
// time per move, a fixed depth, or a slice of the engine's clock. Each reader
// takes the whole command line; a line without a sound number changes nothing.
#pragma once

// Forgets every earlier "level", "st", "sd" and "time" (entering protocol
// mode).
void ResetTimeControl();
// "st N": N seconds per move, until the next "level"; "time" changes
// nothing then.
void ReadFixedTime(const char* line);
// "sd N": no deeper than N, whatever the time control (alone: depth N with
// a budget of 1000 s), until "new" lifts it (ClearDepthCap).
void ReadFixedDepth(const char* line);
void ClearDepthCap();
// "level MPS BASE INC": the increment and the moves per session are kept,
// for the next "time"; a fixed time per move no longer holds.
void ReadLevel(const char* line);
// "time N": the engine's clock, N centiseconds; budget a slice of it.
void ReadClockTime(const char* line);
// Sets max_depth, time_limit_ms and time_target_ms from what the interface
// has asked for, planning a clock from the moves made so far in the game:
// the engine calls it when its search starts, the readers when they change
// something.
void ApplyTimeControl();
// The moves the side to move has made in this game (since the position was
// set up), counted as the interface counts them for its time control.
int MovesMadeInGame();
// The moves left in the current control of session_moves moves (0: no
// control, the rest of the game on this clock), moves_made having been made.
int SessionMovesToGo(int session_moves, int moves_made);
// The budget in milliseconds for one move with the clock at remaining_cs.
int XboardTimeBudget(int remaining_cs, int increment_ms);
// UCI's Move Overhead: what every move keeps back on the clock for the
// interface and the network, in milliseconds (0 to MOVE_OVERHEAD_MAX_MS).
constexpr int MOVE_OVERHEAD_MAX_MS = 5000;
extern int uci_move_overhead_ms;
// A clock as UCI gives it (remaining and increment in milliseconds, the
// moves to the next control or 0) made into the search limits: depth 32 and
// a slice of the clock that never leaves the side below a small reserve
// (the tournament search: its own plan of an aim and a limit).
// Every protocol that hands over a clock in this form goes through here.
void SetClockLimits(int remaining_ms, int increment_ms, int moves_to_go);
// The budget in milliseconds that SetClockLimits gives.
int ClockBudget(int remaining_ms, int increment_ms, int moves_to_go);
