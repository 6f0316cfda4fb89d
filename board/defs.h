// Shared encodings of the board module: squares, pieces, colours, moves and
// the capacities of the per-ply tables. Everything else in the engine speaks
// in these terms.
#pragma once

#include <cstdint>

// Squares are ints 0..63: a1 = 0, b1 = 1, ..., h8 = 63.
constexpr int SQUARE_COUNT = 64;
constexpr int NO_EP = 64;  // ep value when no en-passant square exists

inline int FileOf(int square) { return square & 7; }
inline int RankOf(int square) { return square >> 3; }

// Square text is a file letter, then a rank digit: "e4".
inline bool IsFileLetter(char c) { return c >= 'a' && c <= 'h'; }
inline bool IsRankDigit(char c) { return c >= '1' && c <= '8'; }
// The square that the two characters at `text` name, -1 when they name none.
// The rank is read only after a file letter, so a one-character text is
// never read past its end.
inline int SquareFromText(const char* text) {
  if (!IsFileLetter(text[0]) || !IsRankDigit(text[1])) return -1;
  return (text[0] - 'a') + 8 * (text[1] - '1');
}

enum PieceCode : int { EMPTY = 0, PAWN = 1, KNIGHT = 2, BISHOP = 3, ROOK = 4, QUEEN = 5, KING = 6 };
enum ColorCode : int { WHITE = 0, BLACK = 1, NO_COLOR = 2 };
constexpr int PIECE_TYPES = 7;

// Castling rights bits.
constexpr int CASTLE_WHITE_KING = 1;
constexpr int CASTLE_WHITE_QUEEN = 2;
constexpr int CASTLE_BLACK_KING = 4;
constexpr int CASTLE_BLACK_QUEEN = 8;
constexpr int CASTLE_ALL = 15;

// Move flag bits.
constexpr uint8_t MOVE_CAPTURE = 0x01;
constexpr uint8_t MOVE_CASTLE = 0x02;
constexpr uint8_t MOVE_EN_PASSANT = 0x04;
constexpr uint8_t MOVE_DOUBLE_STEP = 0x08;
constexpr uint8_t MOVE_PAWN = 0x10;
constexpr uint8_t MOVE_PROMOTION = 0x20;

// A move is one 32-bit word; the four bytes, lowest first, are from, to,
// promote and bits. Two moves are the same move exactly when their ids are
// equal, and id 0 means "no move".
union Move {
  uint32_t id;
  struct {
    int8_t from;
    int8_t to;
    uint8_t promote;
    uint8_t bits;
  };
};
static_assert(sizeof(Move) == 4, "a Move is one 32-bit word");
constexpr Move NO_MOVE = {0};

inline Move MakeMoveId(int from, int to, int promote, int bits) {
  Move m;
  m.id = static_cast<uint32_t>(static_cast<uint8_t>(from)) |
         static_cast<uint32_t>(static_cast<uint8_t>(to)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(promote)) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(bits)) << 24;
  return m;
}

struct ScoredMove {
  Move move;
  int32_t score;
};

// One square of the board: a piece code and a colour code. An empty square
// is (EMPTY, NO_COLOR); generation and the attack tests rely on the colour.
struct BoardSquare {
  int8_t piece;
  int8_t color;
};

// The deepest line any search may reach, and the size of every per-ply
// table. The classical search stops sooner (its own ceiling); the tournament
// search uses the whole room in simple endings.
constexpr int MAX_PLY = 128;
// Room for the moves of every ply of the deepest line: at most 218 legal
// moves in any position.
constexpr int MOVE_LIST_SIZE = MAX_PLY * 256;
constexpr int HISTORY_SIZE = SQUARE_COUNT * SQUARE_COUNT;
