// What a search shows of itself: the console's iteration table and
// statistics, xboard's thinking lines, UCI's info lines, each in its own
// units (the engine's points, centipawns, mates in moves).
#pragma once

#include <cstdint>

#include "board/defs.h"

// The seconds between two readings of the millisecond clock, which may wrap.
double Seconds(uint32_t from, uint32_t to);
// The console's closing lines: branching factors per iteration (the counts
// are indexed by depth from 1 and end at a zero), totals, time and speed.
void PrintStatistics(const int* iteration_nodes, const int* iteration_qnodes, int total_nodes, int total_qnodes,
                     double elapsed);
// The moves of pv[0], each after a space, and the line's end.
void PrintLine();
// "score cp N" or "score mate N" (negative when the side to move is mated).
void PrintUciScore(int score);
// The counts of a UCI info line and its line of play (pv[0]).
void PrintUciCounts(long long node_count, uint32_t elapsed_ms);
// One UCI line for a finished iteration, with the line of play of pv[0]; a
// mate score is given as mate in moves, others in centipawns. Every search
// that speaks UCI prints its iterations here. multipv 0 leaves the line's
// number out (one line per iteration).
void PrintUciIteration(int depth, int seldepth, int multipv, int score, long long node_count, uint32_t elapsed_ms);
// The UCI note that the move comes from the opening book.
void PrintUciBookMove(Move move);
// The numbers of an xboard thinking line before its line of play: depth,
// score (centipawns, a mate as 100000 + N or -100000 - N; the classical
// search keeps its own points), centiseconds since the search began, nodes.
void PrintXboardCounts(int depth, int score, long long node_count);
// The permille of the table that the current search mode uses, from a
// sample of its first entries.
int HashFullPermille();
// The root move that the search is about to search, once it is made: in a
// search of more than a second, UCI is told which it is, at most once a
// second. StartRootMoves begins the count of an iteration at `depth`;
// ResetRootMoveReports begins a search.
void NoteRootMove(Move move);
void StartRootMoves(int depth);
void ResetRootMoveReports();
