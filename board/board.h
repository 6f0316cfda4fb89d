// The one position of the engine (board/setup.h sets it up). Like all the
// state a search writes, it is each thread's own (thread_local):
// a search thread works on its copy. The tables are constant-initialised,
// so other files reach them without a thread-local initialisation call.
#pragma once

#include "board/defs.h"

extern constinit thread_local BoardSquare board[SQUARE_COUNT];
extern constinit thread_local int side;
extern constinit thread_local int xside;
extern constinit thread_local int castle;
extern constinit thread_local int ep;
extern constinit thread_local int fifty;
extern constinit thread_local int ply;
extern constinit thread_local int hply;
extern constinit thread_local uint64_t board_key;

// The shared move list: the moves of ply p are move_list[ply_first[p]] up to,
// not including, move_list[ply_end[p]].
extern constinit thread_local ScoredMove move_list[MOVE_LIST_SIZE];
extern constinit thread_local int ply_first[MAX_PLY];
extern constinit thread_local int ply_end[MAX_PLY];

// Ordering score of quiet moves, indexed from * 64 + to; raised by the search.
extern constinit thread_local int history_table[HISTORY_SIZE];

extern const char piece_char[8];
