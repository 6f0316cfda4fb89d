// The one position of the engine and the operations that set it up.
#pragma once

#include "board/defs.h"

extern BoardSquare board[SQUARE_COUNT];
extern int side;
extern int xside;
extern int castle;
extern int ep;
extern int fifty;
extern int ply;
extern int hply;
extern uint64_t board_key;

// The shared move list: the moves of ply p are move_list[ply_first[p]] up to,
// not including, move_list[ply_end[p]].
extern ScoredMove move_list[MOVE_LIST_SIZE];
extern int ply_first[MAX_PLY];
extern int ply_end[MAX_PLY];

// Ordering score of quiet moves, indexed from * 64 + to; raised by the search.
extern int history_table[HISTORY_SIZE];

extern const char piece_char[8];

void InitBoard();
void NewGame(int clear_table);
void ClearBoard();
