// The command-line bench, `varnholt bench`, that engine-testing frameworks
// run to check a build: a fixed set of positions searched by the tournament
// search to a fixed depth, ending with the line "<nodes> nodes <nps> nps".
#pragma once

// Runs the bench and returns the program's exit code.
int RunBench();
