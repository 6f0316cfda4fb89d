/*
 * Probes a Polyglot book for the position held in the engine's global board state.
 * PolyglotBookMoves hashes that position once, then scans decoded entries for the same key; each
 * hit's move code is matched against freshly generated moves and kept if it is legal. Decoding a
 * record needs no board, but everything from the key onward reads the globals, so the position
 * must be set up first.
 */
#include "book/polyglot.h"

#include <cstring>

#include "board/attack.h"
#include "board/board.h"
#include "board/movegen.h"
#include "book/polyglot_random.h"

static constexpr int POLYGLOT_RECORD_KEY_BYTES = 8;
static constexpr int SQUARE_BITS = 6;
static constexpr int SQUARE_MASK = 63;
static constexpr int PROMOTION_SHIFT = 12;
static constexpr int PROMOTION_MASK = 7;
static constexpr int SQUARES_PER_PIECE_KIND = 64;
// The book's kinds of piece run black pawn, white pawn, black knight, ...
static constexpr int KINDS_PER_PIECE = 2;

static const char POLYGLOT_SUFFIX[] = ".bin";

bool IsPolyglotName(const char* name) {
  size_t length = std::strlen(name);
  size_t suffix = sizeof POLYGLOT_SUFFIX - 1;
  // The length test comes first so that a name shorter than the suffix never yields a pointer
  // before its start. The match is case-sensitive.
  return length >= suffix && std::strcmp(name + length - suffix, POLYGLOT_SUFFIX) == 0;
}

static bool IsPawnOf(int square, int color) {
  return board[square].piece == PAWN && board[square].color == color;
}

// The format names an en-passant file only when a pawn of the side to move
// stands beside the pawn that has just moved two squares.
static bool EnPassantCounts() {
  if (ep == NO_EP) return false;
  // With white to move and ep on e6 (44), the pushed pawn is on e5 (36), and its neighbours are 35
  // and 37. The file tests below stop a neighbour from wrapping to another rank.
  int pushed = side == WHITE ? ep - 8 : ep + 8;
  if (pushed < 0 || pushed >= SQUARE_COUNT) return false;
  int file = FileOf(pushed);
  return (file > 0 && IsPawnOf(pushed - 1, side)) || (file < 7 && IsPawnOf(pushed + 1, side));
}

uint64_t PolyglotKey() {
  uint64_t key = 0;
  for (int square = 0; square < SQUARE_COUNT; ++square) {
    const BoardSquare& s = board[square];
    if (s.piece == EMPTY) continue;
    // A white knight is kind 3, so on b1 (square 1) it uses number 3 * 64 + 1 = 193.
    int kind = (s.piece - PAWN) * KINDS_PER_PIECE + (s.color == WHITE ? 1 : 0);
    key ^= polyglot_random[SQUARES_PER_PIECE_KIND * kind + square];
  }
  // The order matters: index i selects number 768 + i.
  static const int rights[] = {CASTLE_WHITE_KING, CASTLE_WHITE_QUEEN, CASTLE_BLACK_KING, CASTLE_BLACK_QUEEN};
  for (int i = 0; i < 4; ++i)
    if (castle & rights[i]) key ^= polyglot_random[POLYGLOT_RANDOM_CASTLE + i];
  if (EnPassantCounts()) key ^= polyglot_random[POLYGLOT_RANDOM_EN_PASSANT + FileOf(ep)];
  if (side == WHITE) key ^= polyglot_random[POLYGLOT_RANDOM_TURN];
  return key;
}

static uint64_t BigEndian(const unsigned char* bytes, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

// Reads bytes 0 to 11 only; the learn field is ignored.
void DecodePolyglotRecord(const unsigned char* bytes, BookEntry* entry) {
  entry->key = BigEndian(bytes, POLYGLOT_RECORD_KEY_BYTES);
  entry->move.id = static_cast<uint32_t>(BigEndian(bytes + 8, 2));
  entry->reserved = static_cast<uint32_t>(BigEndian(bytes + 10, 2));
}

// The king's own square and the square it castles to for a move code that
// takes its own rook; `to` unchanged otherwise.
static int CastlingTarget(int from, int to) {
  const BoardSquare& king = board[from];
  const BoardSquare& rook = board[to];
  if (king.piece != KING || rook.piece != ROOK || rook.color != king.color) return to;
  if (RankOf(from) != RankOf(to)) return to;
  // For e1h1 (4 to 7) this gives g1 (6).
  return to > from ? from + 2 : from - 2;
}

Move PolyglotMoveToMove(uint16_t code) {
  // Code 796 is 12 * 64 + 28, which is e2e4.
  int to = code & SQUARE_MASK;
  int from = (code >> SQUARE_BITS) & SQUARE_MASK;
  int promotion = (code >> PROMOTION_SHIFT) & PROMOTION_MASK;
  // Knight 1 .. queen 4 in the book, KNIGHT .. QUEEN here.
  int promote = promotion == 0 ? 0 : promotion + KNIGHT - 1;
  if (from == to) return NO_MOVE;
  to = CastlingTarget(from, to);
  // Overwrites the global ply and the moves listed for ply 0, and restores neither.
  ply = 0;
  GenerateMoves();
  for (int i = ply_first[0]; i < ply_end[0]; ++i) {
    Move m = move_list[i].move;
    if (m.from != from || m.to != to) continue;
    // A promotion must match the exact piece, while any other move requires a code without one.
    if ((m.bits & MOVE_PROMOTION) ? m.promote == promote : promote == 0) return m;
  }
  return NO_MOVE;
}

int PolyglotBookMoves(const BookEntry* entries, int entry_count, Move* moves, int* weights, int capacity) {
  uint64_t key = PolyglotKey();
  int count = 0;
  for (int i = 0; i < entry_count && count < capacity; ++i) {
    // Cheap tests go first, since converting a code generates all moves.
    if (entries[i].key != key || entries[i].reserved == 0) continue;
    Move move = PolyglotMoveToMove(static_cast<uint16_t>(entries[i].move.id));
    if (move.id == 0 || !IsLegalMove(move)) continue;
    moves[count] = move;
    weights[count] = static_cast<int>(entries[i].reserved);
    ++count;
  }
  return count;
}
