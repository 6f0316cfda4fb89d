// Chess960 (Fischer random): where each castling right's king and rook
// start, and the start positions by number.
//
// The squares are a property of the game, not of a position: they are
// written only when a position is set up (the start, a FEN, a 960 start by
// number) and never by a move. Search threads share them read-only.
#pragma once

#include <cstdint>

#include "board/defs.h"

// The game is Chess960: a castle is the move of the king onto its own rook
// (from = king square, to = rook square, MOVE_CASTLE), so that a king that
// does not move still makes a move. Off, castles are the king's two-square
// step as they always were. Set by the interfaces (UCI_Chess960, xboard's
// variant, the console's new960); a set-up reads it.
extern int chess960;

// Rights are indexed as their bits: 0 white king side, 1 white queen side,
// 2 black king side, 3 black queen side.
constexpr int CASTLE_RIGHT_COUNT = 4;
inline int CastleRightIndex(int color, bool queen_side) { return 2 * color + (queen_side ? 1 : 0); }
inline int CastleRightBit(int index) { return 1 << index; }

// The first square of a colour's back rank: a1 or a8.
constexpr int BLACK_BACK_RANK_START = 56;
inline int BackRankStart(int color) { return color == WHITE ? 0 : BLACK_BACK_RANK_START; }

// The rook's start square of each right (-1: the right has no rook), the
// king's of each colour (-1: no king on its first rank).
extern int castle_rook_square[CASTLE_RIGHT_COUNT];
extern int castle_king_square[2];
// castle & castle_mask[from] & castle_mask[to] are the rights a move keeps:
// a move from or onto a king's or a rook's start square ends its rights.
extern int castle_mask[SQUARE_COUNT];

constexpr int CHESS960_POSITIONS = 960;
constexpr int CHESS960_STANDARD_NUMBER = 518;

// King on e1/e8, rooks on a and h: the squares of every standard game.
void SetStandardCastling();
// The squares of a set-up whose rights are given by rook squares: the
// mask follows from them.
void SetCastlingSquares(const int king_square[2], const int rook_square[CASTLE_RIGHT_COUNT]);
// The back rank of start position `number` (0..959) by Scharnagl's
// numbering: piece codes for files a..h.
void Chess960BackRank(int number, int8_t rank[8]);

// What a 960 castle moves: the king and rook squares before and after.
struct Castle960 {
  int right;  // the right's index
  int king_from, king_to, rook_from, rook_to;
};
// The castle `move` (king square onto rook square) names, for the side to
// move; false when it names none of the game's rights.
bool Castle960Of(Move move, Castle960* c);
// The king side castle or the queen side castle of the side to move as a
// move; NO_MOVE when that right is gone or has no rook.
Move Castle960Move(bool queen_side);
