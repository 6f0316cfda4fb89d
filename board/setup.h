// Setting the position up from nothing: the start of a game, the empty
// board, a Chess960 start. Only the position changes here; the clearing of
// the transposition table that a new game may ask for is search/newgame's.
#pragma once

// The standard start's pieces on the board (and in the piece sets); the
// rest of the state is left as it was.
void InitBoard();
// Every square empty, the piece sets with them.
void ClearBoard();
// The state of a new game: the standard start, white to move, every right
// on the standard squares, no en-passant square, the counters at 0.
void SetUpStartPosition();
// Start position `number` (0..959, Scharnagl's numbering) with every right,
// on the state of a new game; 518 is the standard start. Refused (0),
// nothing changed, outside 0..959.
int SetUpChess960Position(int number);
