// Standard algebraic notation to coordinate text, for the position on the
// board and the side to move.
#pragma once

constexpr int COORDINATE_TEXT_SIZE = 8;

void SanToCoordinate(char* token, char out[COORDINATE_TEXT_SIZE]);
int CanReach(int from, int to);
