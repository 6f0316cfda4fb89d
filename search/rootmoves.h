// The moves a search may play at its root: all of them, or those an
// interface named ("go searchmoves"), less those already reported in this
// iteration when several best lines are asked for. Both searches filter
// their root's generated moves through here.
#pragma once

#include "board/defs.h"

constexpr int MAX_ROOT_MOVES = 256;

// Set while any move is kept out of the root; the searches read it before
// filtering, so an unrestricted search costs one test per root node.
extern constinit thread_local int root_filter_on;

// Every move allowed again, none excluded.
void ClearRootMoves();
// Restricts the root to the moves added here (beside ones added before).
void AllowRootMove(Move move);
// Keeps `move` out of the root until ClearExcludedRootMoves.
void ExcludeRootMove(Move move);
void ClearExcludedRootMoves();
// Copies the moves the root is restricted to into `moves` (room for
// MAX_ROOT_MOVES) and answers their number, 0 for no restriction.
int AllowedRootMoves(Move* moves);
// Drops the moves kept out from the generated moves of ply 0.
void FilterRootMoves();
// The legal root moves of the current position that the filter lets
// through, and the first of them (NO_MOVE when there is none).
int CountRootMoves();
Move FirstRootMove();
