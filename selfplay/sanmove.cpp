#include "selfplay/sanmove.h"

#include "board/attack.h"
#include "board/board.h"
#include "board/makemove.h"
#include "selfplay/referee.h"

static const char SAN_PIECE_LETTER[PIECE_TYPES] = {0, 0, 'N', 'B', 'R', 'Q', 'K'};

static void AppendSquare(std::string* text, int square) {
  text->push_back(static_cast<char>('a' + FileOf(square)));
  text->push_back(static_cast<char>('1' + RankOf(square)));
}

// What tells this piece apart from others of its kind that reach the same
// square: nothing, its file, its rank, or both.
static void AppendOrigin(std::string* text, Move move) {
  bool rival = false;
  bool same_file = false;
  bool same_rank = false;
  for (Move m : LegalMoves()) {
    if (m.to != move.to || m.from == move.from || board[m.from].piece != board[move.from].piece) continue;
    rival = true;
    if (FileOf(m.from) == FileOf(move.from)) same_file = true;
    if (RankOf(m.from) == RankOf(move.from)) same_rank = true;
  }
  if (!rival) return;
  // The file is preferred to the rank: knights on b1 and f3 that both reach d2 give Nbd2, while
  // rooks on a1 and a5 share a file, so a move to a3 gives R1a3.
  if (!same_file) {
    text->push_back(static_cast<char>('a' + FileOf(move.from)));
  } else if (!same_rank) {
    text->push_back(static_cast<char>('1' + RankOf(move.from)));
  } else {
    AppendSquare(text, move.from);
  }
}

static void AppendCheck(std::string* text, Move move) {
  ply = 0;
  if (!MakeMove(move)) return;
  // After MakeMove, side is the opponent. An id of 0 means it has no legal reply, which turns
  // check into mate.
  if (InCheck(side)) text->push_back(FirstLegalMove().id == 0 ? '#' : '+');
  TakeBack();
  ply = 0;
}

std::string SanText(Move move) {
  std::string text;
  int piece = board[move.from].piece;
  bool capture = (move.bits & MOVE_CAPTURE) != 0;
  if (move.bits & MOVE_CASTLE) {
    // The king's target (g1) or, in Chess960, its rook lies towards the h
    // file on the king side, whichever file the king starts on.
    text = FileOf(move.to) > FileOf(move.from) ? "O-O" : "O-O-O";
  } else if (piece == PAWN) {
    if (capture) {
      text.push_back(static_cast<char>('a' + FileOf(move.from)));
      text.push_back('x');
    }
    AppendSquare(&text, move.to);
    if (move.bits & MOVE_PROMOTION) {
      text.push_back('=');
      text.push_back(SAN_PIECE_LETTER[move.promote]);
    }
  } else {
    text.push_back(SAN_PIECE_LETTER[piece]);
    AppendOrigin(&text, move);
    if (capture) text.push_back('x');
    AppendSquare(&text, move.to);
  }
  AppendCheck(&text, move);
  return text;
}
