/*
 * Defines each thread's own position, move list and history scores. They start zeroed, which is no
 * playable position (side equals xside, ep is a1), so a set-up must come first.
 */
#include "board/board.h"

constinit thread_local BoardSquare board[SQUARE_COUNT] = {};
constinit thread_local int side;
constinit thread_local int xside;
constinit thread_local int castle;
constinit thread_local int ep;
constinit thread_local int fifty;
constinit thread_local int ply;
constinit thread_local int hply;
constinit thread_local uint64_t board_key;

constinit thread_local ScoredMove move_list[MOVE_LIST_SIZE] = {};
constinit thread_local int ply_first[MAX_PLY] = {};
constinit thread_local int ply_end[MAX_PLY] = {};
constinit thread_local int history_table[HISTORY_SIZE] = {};

const char piece_char[8] = ".PNBRQK";
