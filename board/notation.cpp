#include "board/notation.h"

#include <cstdio>
#include <cstring>

#include "board/attack.h"
#include "board/board.h"
#include "board/chess960.h"
#include "board/keys.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/pieceset.h"
#include "board/setup.h"

static constexpr int FEN_READ_LIMIT = 256;
static constexpr int BENCH_HPLY = 20;
static constexpr int MAX_LOADED_HPLY = UNDO_STACK_SIZE - MAX_PLY - LOADED_GAME_ROOM;

const char* MoveToText(Move move) {
  static char text[6];
  text[0] = static_cast<char>('a' + (move.from & 7));
  text[1] = static_cast<char>('1' + ((move.from >> 3) & 7));
  text[2] = static_cast<char>('a' + (move.to & 7));
  text[3] = static_cast<char>('1' + ((move.to >> 3) & 7));
  if (move.bits & MOVE_PROMOTION) {
    text[4] = static_cast<char>(piece_char[move.promote & 7] + 32);
    text[5] = 0;
  } else {
    text[4] = 0;
  }
  return text;
}

const char* MoveToGameText(Move move) {
  if (chess960 && (move.bits & MOVE_CASTLE)) return move.to > move.from ? "O-O" : "O-O-O";
  return MoveToText(move);
}

int IsCoordinateText(const char* word) {
  if (word == nullptr || word[0] == 0) return 0;
  int letters = 0;
  int digits = 0;
  for (const char* p = word; *p; ++p) {
    char c = *p;
    if ((c >= 'A' && c <= 'Z') || c == 'x' || c == '=') return 0;
    if (c >= 'a' && c <= 'z') ++letters;
    if (c >= '0' && c <= '9') ++digits;
  }
  return letters >= 2 && digits == 2;
}

Move MatchMoveText(const char* text) {
  ply = 0;
  GenerateMoves();
  // Text shorter than four characters, or naming squares off the board,
  // names no generated move.
  if (std::strlen(text) < 4) return NO_MOVE;
  int from = SquareFromText(text);
  int to = SquareFromText(text + 2);
  if (from < 0 || to < 0) return NO_MOVE;
  for (int i = 0; i < ply_end[0]; ++i) {
    Move m = move_list[i].move;
    if (m.from != from || m.to != to) continue;
    if (m.bits & MOVE_PROMOTION) {
      // The four promotions follow in the order knight, bishop, rook, queen.
      switch (text[4]) {
        case 'n': return move_list[i].move;
        case 'b': return move_list[i + 1].move;
        case 'r': return move_list[i + 2].move;
        default: return move_list[i + 3].move;
      }
    }
    return m;
  }
  return NO_MOVE;
}

void PrintBoard() {
  std::printf("\n\n");
  for (int rank = 7; rank >= 0; --rank) {
    std::printf("\t%d  ", rank + 1);
    for (int file = 0; file < 8; ++file) {
      const BoardSquare& sq = board[file + 8 * rank];
      char c = piece_char[sq.piece & 7];
      if (sq.color == BLACK) c = static_cast<char>(c + 32);
      std::printf("%c ", c);
    }
    std::printf("\n");
  }
  std::printf("\n\t   a b c d e f g h\n");
  std::printf("\n\n");
}

void PrintMoveList(int legal_only) {
  ply = 0;
  std::printf("\nPossible Moves:\n");
  int count = 0;
  for (int i = ply_first[0]; i < ply_end[0]; ++i) {
    Move m = move_list[i].move;
    if (legal_only == 1) {
      if (!MakeMove(m)) continue;
      TakeBack();
    }
    std::printf("%s ", MoveToText(m));
    ++count;
  }
  std::printf("\nTotal Moves: %i\n\n", count);
}

static int PieceFromLetter(char upper) {
  switch (upper) {
    case 'P': return PAWN;
    case 'N': return KNIGHT;
    case 'B': return BISHOP;
    case 'R': return ROOK;
    case 'Q': return QUEEN;
    case 'K': return KING;
    default: return EMPTY;
  }
}

void PlacePiece(const char* word) {
  char letter = word[0];
  int color = WHITE;
  if (letter >= 'a') {
    color = BLACK;
    letter = static_cast<char>(letter - 32);
  }
  int piece = PieceFromLetter(letter);
  // A square off the board has no room for the piece: the word is refused
  // like a bad letter.
  int square = std::strlen(word) < 4 ? -1 : SquareFromText(word + 2);
  if (piece == EMPTY || square < 0) {
    std::printf("Invalid syntax\n");
    return;
  }
  SetSquare(square, piece, color);
  PositionSetUp();
}

// Reads the placement field; characters that would leave the board are
// passed over rather than written anywhere.
static const char* ReadPlacement(const char* p) {
  int rank = 7;
  int file = 0;
  for (; *p && *p != ' '; ++p) {
    char c = *p;
    if (c == '/') {
      --rank;
      file = 0;
    } else if (c >= '0' && c <= '9') {
      file += c - '0';
    } else {
      if (rank >= 0 && rank <= 7 && file >= 0 && file <= 7) {
        int square = file + 8 * rank;
        bool lower = c >= 'a' && c <= 'z';
        SetSquare(square, PieceFromLetter(lower ? static_cast<char>(c - 32) : c),
                  lower ? BLACK : WHITE);
      }
      ++file;
    }
  }
  return p;
}

// Rights whose king or rook is not at home are dropped: castling with them
// would move pieces that are not there.
static void DropImpossibleCastleRights() {
  auto at = [](int s, int piece, int color) {
    return board[s].piece == piece && board[s].color == color;
  };
  if (!at(4, KING, WHITE)) castle &= ~(CASTLE_WHITE_KING | CASTLE_WHITE_QUEEN);
  if (!at(7, ROOK, WHITE)) castle &= ~CASTLE_WHITE_KING;
  if (!at(0, ROOK, WHITE)) castle &= ~CASTLE_WHITE_QUEEN;
  if (!at(60, KING, BLACK)) castle &= ~(CASTLE_BLACK_KING | CASTLE_BLACK_QUEEN);
  if (!at(63, ROOK, BLACK)) castle &= ~CASTLE_BLACK_KING;
  if (!at(56, ROOK, BLACK)) castle &= ~CASTLE_BLACK_QUEEN;
}

static constexpr int BLACK_BACK_RANK = 56;
static int BackRank(int color) { return color == WHITE ? 0 : BLACK_BACK_RANK; }

static bool OwnRookAt(int square, int color) {
  return board[square].piece == ROOK && board[square].color == color;
}

// The king of `color` on its first rank; -1 when it stands elsewhere.
static int BackRankKing(int color) {
  for (int f = 0; f < 8; ++f) {
    int s = BackRank(color) + f;
    if (board[s].piece == KING && board[s].color == color) return s;
  }
  return -1;
}

// The rook that a 960 right letter names: K and Q (k, q) the outermost rook
// on that side of the king (X-FEN), a file letter the rook on that file
// (Shredder-FEN, or X-FEN for a rook that is not the outermost); -1 for none.
static int RookOfRightLetter(char letter, int color, int king) {
  int start = BackRank(color);
  char upper = letter >= 'a' ? static_cast<char>(letter - 32) : letter;
  if (upper == 'K') {
    for (int s = start + 7; s > king; --s)
      if (OwnRookAt(s, color)) return s;
    return -1;
  }
  if (upper == 'Q') {
    for (int s = start; s < king; ++s)
      if (OwnRookAt(s, color)) return s;
    return -1;
  }
  if (upper < 'A' || upper > 'H') return -1;
  int s = start + (upper - 'A');
  return s != king && OwnRookAt(s, color) ? s : -1;
}

// Rights that name no rook beside a king on its first rank are dropped, as
// the standard rights whose pieces are not at home are.
static void ReadCastle960Rights(const char* word) {
  int kings[2] = {BackRankKing(WHITE), BackRankKing(BLACK)};
  int rooks[CASTLE_RIGHT_COUNT] = {-1, -1, -1, -1};
  castle = 0;
  for (const char* p = word; *p; ++p) {
    int color = *p >= 'a' ? BLACK : WHITE;
    if (kings[color] < 0) continue;
    int rook = RookOfRightLetter(*p, color, kings[color]);
    if (rook < 0) continue;
    int right = CastleRightIndex(color, rook < kings[color]);
    rooks[right] = rook;
    castle |= CastleRightBit(right);
  }
  SetCastlingSquares(kings, rooks);
}

int LoadFENPosition(const char* filename) {
  std::FILE* f = std::fopen(filename, "r");
  if (f == nullptr) {
    SetUpStartPosition();
    ClearBoard();
    PositionSetUp();
    return 0;
  }
  char text[FEN_READ_LIMIT + 1];
  size_t length = std::fread(text, 1, FEN_READ_LIMIT, f);
  std::fclose(f);
  text[length] = 0;
  SetUpFENPosition(text);
  return 1;
}

// The fields after the placement default as a short file leaves them: white
// to move, no castling, no en-passant square, the counters at 0 and 1.
void SetUpFENPosition(const char* text) {
  SetUpStartPosition();
  ClearBoard();
  const char* rest = ReadPlacement(text);
  char side_word[16] = "";
  char castle_word[16] = "";
  char ep_word[4] = "";
  int half_moves = 0;
  int full_moves = 1;
  std::sscanf(rest, "%15s %15s %3s %d %d", side_word, castle_word, ep_word, &half_moves,
              &full_moves);

  if (side_word[0] == 'w' || side_word[0] == 0) {
    side = WHITE;
    xside = BLACK;
  } else {
    side = BLACK;
    xside = WHITE;
  }
  if (chess960) {
    ReadCastle960Rights(castle_word);
  } else {
    castle = 0;
    if (std::strchr(castle_word, 'K')) castle |= CASTLE_WHITE_KING;
    if (std::strchr(castle_word, 'Q')) castle |= CASTLE_WHITE_QUEEN;
    if (std::strchr(castle_word, 'k')) castle |= CASTLE_BLACK_KING;
    if (std::strchr(castle_word, 'q')) castle |= CASTLE_BLACK_QUEEN;
    DropImpossibleCastleRights();
  }
  int ep_square = SquareFromText(ep_word);
  if (ep_square >= 0) ep = ep_square;
  // The half-move clock cannot be negative, and any count from the draw
  // limit on means the same; the move number counts from 1.
  fifty = half_moves < 0 ? 0 : half_moves > FIFTY_MOVE_LIMIT ? FIFTY_MOVE_LIMIT : half_moves;
  if (full_moves < 1) full_moves = 1;
  if (full_moves > MAX_LOADED_HPLY + 1) full_moves = MAX_LOADED_HPLY + 1;
  hply = full_moves - 1;
  PositionSetUp();
}

// The benchmark position, in diagram order: entry 0 is a8, entry 63 is h1.
static const int bench_pieces[SQUARE_COUNT] = {
    0, 4, 3, 0, 0, 4, 6, 0,  //
    1, 0, 0, 0, 0, 1, 1, 1,  //
    0, 1, 0, 5, 1, 0, 2, 0,  //
    0, 0, 0, 2, 0, 0, 2, 0,  //
    0, 0, 1, 1, 0, 0, 0, 0,  //
    0, 0, 1, 0, 0, 0, 1, 0,  //
    1, 1, 5, 0, 0, 1, 3, 1,  //
    4, 0, 3, 0, 4, 0, 6, 0,
};
static const int bench_colors[SQUARE_COUNT] = {
    2, 1, 1, 2, 2, 1, 1, 2,  //
    1, 2, 2, 2, 2, 1, 1, 1,  //
    2, 1, 2, 1, 1, 2, 1, 2,  //
    2, 2, 2, 1, 2, 2, 0, 2,  //
    2, 2, 1, 0, 2, 2, 2, 2,  //
    2, 2, 0, 2, 2, 2, 0, 2,  //
    0, 0, 0, 2, 2, 0, 0, 0,  //
    0, 2, 0, 2, 0, 2, 0, 2,
};

void LoadBenchPosition() {
  SetStandardCastling();
  for (int i = 0; i < SQUARE_COUNT; ++i) {
    SetSquare(i ^ 56, bench_pieces[i], bench_colors[i]);
  }
  side = WHITE;
  xside = BLACK;
  castle = 0;
  ep = NO_EP;
  fifty = 0;
  ply = 0;
  hply = BENCH_HPLY;
  PositionSetUp();
}

// X-FEN: K, Q, k, q for the outermost rook on its side of the king, the
// rook's file letter (as Shredder-FEN writes every right) where another
// rook stands farther out. Returns the number of letters written.
static int Castle960RightsText(char* out) {
  int n = 0;
  for (int right = 0; right < CASTLE_RIGHT_COUNT; ++right) {
    if (!(castle & CastleRightBit(right))) continue;
    int color = right / 2;
    bool queen_side = right % 2 == 1;
    int rook = castle_rook_square[right];
    int edge = BackRank(color) + (queen_side ? 0 : 7);
    int step = queen_side ? -1 : 1;
    bool outermost = true;
    for (int s = rook; s != edge;) {
      s += step;
      if (OwnRookAt(s, color)) outermost = false;
    }
    char letter = outermost ? (queen_side ? 'Q' : 'K') : static_cast<char>('A' + FileOf(rook));
    out[n++] = color == WHITE ? letter : static_cast<char>(letter + 32);
  }
  return n;
}

// Eight ranks of at most eight characters and their slashes, then the
// fields: well within FEN_TEXT_SIZE.
void PositionToFen(char fen[FEN_TEXT_SIZE]) {
  int n = 0;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      BoardSquare sq = board[rank * 8 + file];
      if (sq.color == NO_COLOR) {
        ++empty;
        continue;
      }
      if (empty > 0) fen[n++] = static_cast<char>('0' + empty);
      empty = 0;
      char letter = piece_char[sq.piece];
      fen[n++] = sq.color == WHITE ? letter : static_cast<char>(letter - 'A' + 'a');
    }
    if (empty > 0) fen[n++] = static_cast<char>('0' + empty);
    if (rank > 0) fen[n++] = '/';
  }
  fen[n++] = ' ';
  fen[n++] = side == WHITE ? 'w' : 'b';
  fen[n++] = ' ';
  int rights_start = n;
  if (chess960) {
    n += Castle960RightsText(fen + n);
  } else {
    if (castle & CASTLE_WHITE_KING) fen[n++] = 'K';
    if (castle & CASTLE_WHITE_QUEEN) fen[n++] = 'Q';
    if (castle & CASTLE_BLACK_KING) fen[n++] = 'k';
    if (castle & CASTLE_BLACK_QUEEN) fen[n++] = 'q';
  }
  if (n == rights_start) fen[n++] = '-';
  fen[n++] = ' ';
  if (ep == NO_EP) {
    fen[n++] = '-';
  } else {
    fen[n++] = static_cast<char>('a' + FileOf(ep));
    fen[n++] = static_cast<char>('1' + RankOf(ep));
  }
  std::snprintf(fen + n, static_cast<size_t>(FEN_TEXT_SIZE - n), " %d %d", fifty, hply / 2 + 1);
}
