// The command-line bench, `varnholt bench`, that engine-testing frameworks
// run to check a build: a fixed set of positions searched by the tournament
// search to a fixed depth, ending with the line "<nodes> nodes <nps> nps".
// `varnholt bench nnue` (or tapered, classic) names the evaluation, for
// comparing their speeds.
#pragma once

// The evaluation a bench argument names (nullptr: the one the engine plays
// its games with), or -1 for none.
int BenchEvaluation(const char* name);
// Runs the bench with the tournament search judging by `eval` (EVAL_*) and
// returns the program's exit code.
int RunBench(int eval);
