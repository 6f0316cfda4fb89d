#include "board/san.h"

#include <cstdio>
#include <cstring>

#include "board/attack.h"
#include "board/board.h"
#include "board/chess960.h"
#include "board/keys.h"
#include "board/movegen.h"

static inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
static inline bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

static void WriteSquare(char* out, int square) {
  out[0] = static_cast<char>('a' + FileOf(square));
  out[1] = static_cast<char>('1' + RankOf(square));
}

static void ReportIllFormed() { std::printf("ERROR!!! PGN file is ill-formed!\n"); }

int CanReach(int from, int to) {
  const BoardSquare& piece = board[from];
  if (piece.color == NO_COLOR || board[to].color == piece.color) return 0;
  int file = FileOf(from);
  if (piece.piece == PAWN) {
    if (piece.color == WHITE)
      return (file != 0 && from + 7 == to) || (file != 7 && from + 9 == to);
    return (file != 0 && from - 9 == to) || (file != 7 && from - 7 == to);
  }
  for (int r = 0; r < ray_count[piece.piece]; ++r) {
    const int8_t* ray = move_rays[piece.piece][from][r];
    for (int k = 0; k < RAY_STEPS; ++k) {
      int s = ray[k];
      if (s == RAY_END) break;
      if (s == to) return 1;
      if (board[s].color != NO_COLOR) break;
    }
  }
  return 0;
}

static bool OwnPiece(int square, int piece) {
  return board[square].piece == piece && board[square].color == side;
}

// The pawn that steps onto `to`: one rank behind if a pawn stands there,
// otherwise two.
static int StepOrigin(int to) {
  int back = side == WHITE ? -8 : 8;
  int one = to + back;
  if (one >= 0 && one < SQUARE_COUNT && board[one].piece == PAWN) return one;
  return to + 2 * back;
}

// Whether the generated move from `from` to `to` is legal. The SAN reader
// asks this only of a piece that CanReach the square, which generation
// lists as the same move; the move list of ply 0 is filled by the caller.
// Make and take back answer it: the test without making stays perft's
// alone, where the compiler inlines it into the count of the last ply.
static bool KeepsKingSafe(int from, int to) {
  for (int i = ply_first[0]; i < ply_end[0]; ++i) {
    Move m = move_list[i].move;
    if (m.from == from && m.to == to && !(m.bits & MOVE_CASTLE)) return IsLegalMove(m);
  }
  return false;
}

static int PieceFromSanLetter(char c) {
  switch (c) {
    case 'K': return KING;
    case 'Q': return QUEEN;
    case 'R': return ROOK;
    case 'B': return BISHOP;
    case 'N': return KNIGHT;
    default: return EMPTY;
  }
}

// Finds the origin of a move described by `prefix` (what stands before the
// destination); -1 when there is none, after the message.
static int FindOrigin(const char* prefix, int prefix_len, int to, bool promotion_step) {
  if (prefix_len == 0 && promotion_step) {
    // e8=Q: the pawn of the side to move one rank behind on the same file.
    int from = to + (side == WHITE ? -8 : 8);
    if (from >= 0 && from < SQUARE_COUNT && OwnPiece(from, PAWN)) return from;
    ReportIllFormed();
    return -1;
  }
  if (prefix_len > 0 && prefix[0] >= 'a' && prefix[0] <= 'z') {
    if (prefix_len == 2) return SquareFromText(prefix);
    if (IsFileLetter(prefix[0]) && to >= 0) {
      int file = prefix[0] - 'a';
      for (int rank = 0; rank < 8; ++rank) {
        int s = file + 8 * rank;
        if (OwnPiece(s, PAWN) && CanReach(s, to)) return s;
      }
    }
    ReportIllFormed();
    return -1;
  }
  int piece = prefix_len > 0 ? PieceFromSanLetter(prefix[0]) : EMPTY;
  if (piece == EMPTY) {
    std::printf("Piece not found, PGN Error!\n");
    return -1;
  }
  bool rank_given = false;
  bool file_given = false;
  int want_rank = 0;
  int want_file = 0;
  if (prefix_len > 2 && IsDigit(prefix[2])) {
    rank_given = true;
    want_rank = prefix[2] - '1';
  } else if (prefix_len > 1 && IsDigit(prefix[1])) {
    rank_given = true;
    want_rank = prefix[1] - '1';
  }
  if (prefix_len > 1 && IsLetter(prefix[1])) {
    file_given = true;
    want_file = prefix[1] - 'a';
  }
  if (to >= 0) {
    ply = 0;
    GenerateMoves();
    // SAN leaves out what legality already decides: of two knights that
    // reach the square, one may be pinned. The first piece that reaches it
    // is taken unless it is pinned and a later one is not.
    int first = -1;
    for (int s = 0; s < SQUARE_COUNT; ++s) {
      if (!OwnPiece(s, piece)) continue;
      if (rank_given && RankOf(s) != want_rank) continue;
      if (file_given && FileOf(s) != want_file) continue;
      if (!CanReach(s, to)) continue;
      if (first < 0) {
        first = s;
        if (KeepsKingSafe(s, to)) return s;
      } else if (KeepsKingSafe(s, to)) {
        return s;
      }
    }
    if (first >= 0) return first;
  }
  ReportIllFormed();
  return -1;
}

void SanToCoordinate(char* token, char out[COORDINATE_TEXT_SIZE]) {
  std::memset(out, 0, COORDINATE_TEXT_SIZE);
  if (char* cut = std::strchr(token, '+')) *cut = 0;
  if (char* cut = std::strchr(token, '#')) *cut = 0;
  int len = static_cast<int>(std::strlen(token));
  if (len < 2) return;

  if (len == 2) {
    int to = SquareFromText(token);
    if (to < 0) return;
    int from = StepOrigin(to);
    if (from < 0 || from >= SQUARE_COUNT) return;
    WriteSquare(out, from);
    WriteSquare(out + 2, to);
    return;
  }
  bool king_side = !std::strcmp(token, "O-O") || !std::strcmp(token, "0-0");
  bool queen_side = !std::strcmp(token, "O-O-O") || !std::strcmp(token, "0-0-0");
  if ((king_side || queen_side) && chess960) {
    // A 960 castle is written as the king taking its own rook.
    Move castle_move = Castle960Move(queen_side);
    if (castle_move.id == 0) return;
    WriteSquare(out, castle_move.from);
    WriteSquare(out + 2, castle_move.to);
    return;
  }
  if (king_side) {
    std::memcpy(out, side == WHITE ? "e1g1" : "e8g8", 4);
    return;
  }
  if (queen_side) {
    std::memcpy(out, side == WHITE ? "e1c1" : "e8c8", 4);
    return;
  }

  const char* dest = nullptr;
  int prefix_len = 0;
  char promote = 0;
  const char* x = std::strchr(token, 'x');
  const char* eq = std::strchr(token, '=');
  if (x != nullptr) {
    dest = x + 1;
    prefix_len = static_cast<int>(x - token);
  }
  if (eq != nullptr) {
    if (eq[1] >= 'A' && eq[1] <= 'Z')
      promote = static_cast<char>(eq[1] + 32);
    else
      promote = eq[1];
    if (dest == nullptr && eq - token >= 2) {
      dest = eq - 2;
      prefix_len = static_cast<int>(dest - token);
    }
  }
  if (dest == nullptr) {
    dest = token + len - 2;
    prefix_len = len - 2;
  }
  int to = SquareFromText(dest);
  bool promotion_step = eq != nullptr && x == nullptr;
  int from = FindOrigin(token, prefix_len, to, promotion_step);
  if (from < 0 || to < 0) return;
  WriteSquare(out, from);
  WriteSquare(out + 2, to);
  out[4] = promote;
}
