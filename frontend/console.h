// The console: prompt, word-by-word reading, the command table, typed moves
// and the computer player.
#pragma once

constexpr int CONSOLE_WORD_SIZE = 256;

extern int computer_side;

// Reads one whitespace-delimited word of at most size - 1 characters; the
// rest of a longer word is dropped. Returns 0 at the end of the input.
int ReadWord(char* buffer, int size);
void ConsoleLoop();
void EnterMove(char* word);
void ComputerTurn();
// Asks whether the game is over (from ply 0); a finished game has printed
// its result line, and the board starts afresh with the computer off.
// The console calls it after every move (the xboard driver keeps a
// finished game on the board until "new" instead).
int EndGameIfOver();
