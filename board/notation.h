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
// Sets up the position of a FEN text by the rules of LoadFEN, the table
// kept. The text is taken as it is: FenProblem tells a sound one.
void SetUpFen(const char* text);
void LoadBenchPosition();
// Marks the current position as freshly set up: moves made before it have no
// undo records that still describe it.
void PositionSetUp();
