// Text forms of moves and positions: coordinate text, the diagram, move
// listings, piece placement, FEN files and the benchmark position.
#pragma once

#include "board/defs.h"

const char* MoveToText(Move move);
// MoveToText, but a Chess960 castle as O-O or O-O-O: how the console and
// xboard's fischerandom show a castle whose king may not move.
const char* MoveToGameText(Move move);
int IsCoordinateText(const char* word);
Move MatchMoveText(const char* text);
void PrintBoard();
void PrintMoveList(int legal_only);
void PlacePiece(const char* word);
// Sets up the position a FEN file names; 0, with an empty board, when the
// file cannot be opened. Only its first 256 bytes are read. The position
// alone: LoadFEN (search/newgame.h) clears the table with it.
int LoadFENPosition(const char* filename);
// Sets up the position of a FEN text by the rules of LoadFENPosition, which
// reads a file's text through here; SetUpFEN (search/newgame.h) clears the
// table with it when asked. The text is taken as it is: FenProblem tells a
// sound one.
void SetUpFENPosition(const char* text);
// The move number of a loaded position is counted in hply without undo
// records; it is kept up to where the game still has room for this many
// half-moves of play (and a search on top of them).
constexpr int LOADED_GAME_ROOM = 400;
void LoadBenchPosition();
// The current position as FEN text (placement, side, castling rights, en
// passant square, half-move clock, move number), in `fen`.
constexpr int FEN_TEXT_SIZE = 100;
void PositionToFen(char fen[FEN_TEXT_SIZE]);
