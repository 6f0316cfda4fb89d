// Text forms of moves and positions: coordinate text, the diagram, move
// listings, piece placement, FEN files and the benchmark position.
#pragma once

#include "board/defs.h"

const char* MoveToText(Move move);
int IsCoordinateText(const char* word);
Move MatchMoveText(const char* text);
void PrintBoard();
void PrintMoveList(int legal_only);
void PlacePiece(const char* word);
int LoadFEN(const char* filename);
void LoadBenchPosition();
