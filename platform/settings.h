// The values the INI file sets at start-up, kept in the bottom layer so that
// the modules they size read them without reaching up into the front end,
// which writes them.
#pragma once

#include "platform/datapath.h"

constexpr int TT_DEFAULT_MB = 4;
// Megabytes of the transposition table.
extern int tt_size_mb;

constexpr int BOOK_FILENAME_SIZE = 40;
extern const char DEFAULT_BOOK_FILENAME[];
// The opening book the engine loads at start-up.
extern char book_filename[BOOK_FILENAME_SIZE];

// Where start-up found the INI file and the book (the places of
// platform/datapath.h) and their paths, which may be longer than any name
// the INI file gives.
extern int ini_place;
extern char ini_path[DATA_PATH_SIZE];
extern int book_place;
extern char book_path[DATA_PATH_SIZE];

// Which search SearchBestMove runs: the classical fail-hard alpha-beta, or
// the tournament search built to win games.
constexpr int SEARCH_CLASSIC = 0;
constexpr int SEARCH_TOURNAMENT = 1;
extern int search_mode;

// How the tournament search judges positions: the engine's evaluation, as
// the classical search does, the tapered evaluation made for it, or the
// evaluation net learnt from its games. The classical search always uses
// the first.
constexpr int EVAL_CLASSIC = 0;
constexpr int EVAL_TAPERED = 1;
constexpr int EVAL_NNUE = 2;
constexpr int EVAL_COUNT = 3;
extern int tournament_eval;
// Their names wherever a person or a file names one (INI files, UCI, bench,
// tools), by number, ending in a null; EvaluationNamed reads one back, -1
// for a name that is none of them.
extern const char* const EVAL_NAMES[EVAL_COUNT + 1];
int EvaluationNamed(const char* name);
