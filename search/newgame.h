// A new game, or a position set up in its place. The board sets up the
// position (board/setup.h, board/notation.h) and knows nothing of the
// transposition table; here the two meet: with clear_table 1 the table and
// the move history are cleared as well, with 0 they are kept (the book
// compiler's replays, a GUI's next position of the same game).
#pragma once

// The standard start with every right, white to move, the counters at 0.
void NewGame(int clear_table);
// Chess960 start position `number` (0..959) with every right; refused (0),
// nothing changed and nothing cleared, outside 0..959.
int SetUpChess960Start(int number, int clear_table);
// The position of a FEN text (SetUpFENPosition).
void SetUpFEN(const char* text, int clear_table);
// The position a FEN file names (LoadFENPosition), the table always cleared:
// 0, with an empty board, when the file cannot be opened.
int LoadFEN(const char* filename);
