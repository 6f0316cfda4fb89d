#include "board/makemove.h"

#include "board/board.h"
#include "board/chess960.h"
#include "board/keys.h"
#include "board/pieceset.h"
#include "board/squareattack.h"
#include "platform/check.h"

constinit thread_local UndoEntry undo_stack[UNDO_STACK_SIZE] = {};
constinit thread_local int game_start_hply;

bool PositionIsConsistent() { return PieceSetsMatchBoard() && board_key == ComputeKey(); }

void PositionSetUp() {
  board_key = ComputeKey();
  game_start_hply = hply;
  CHECK_INVARIANT(PositionIsConsistent(), "board");
}

struct CastleSquares {
  int king_from;
  int rook_from;
  int rook_to;
  int must_be_empty[3];  // -1 ends the list
  int must_be_safe[2];   // the square crossed and the square reached
};

// Indexed by the king's destination: g1, c1, g8, c8.
static inline const CastleSquares* CastleFor(int to) {
  static const CastleSquares g1 = {4, 7, 5, {5, 6, -1}, {5, 6}};
  static const CastleSquares c1 = {4, 0, 3, {1, 2, 3}, {3, 2}};
  static const CastleSquares g8 = {60, 63, 61, {61, 62, -1}, {61, 62}};
  static const CastleSquares c8 = {60, 56, 59, {57, 58, 59}, {59, 58}};
  switch (to) {
    case 6: return &g1;
    case 2: return &c1;
    case 62: return &g8;
    case 58: return &c8;
    default: return nullptr;
  }
}

static inline uint64_t PieceKey(int square) {
  return zobrist.piece[board[square].piece][board[square].color][square];
}

// Moves what stands on `from` to the empty square `to`, as `piece` (the
// promoted piece for a promotion).
static inline void ShiftPiece(int from, int to, int piece) {
  BoardSquare moving = board[from];
  uint64_t from_bit = SquareBit(from);
  uint64_t to_bit = SquareBit(to);
  piece_set[moving.color][moving.piece] &= ~from_bit;
  piece_set[moving.color][piece] |= to_bit;
  color_set[moving.color] ^= from_bit | to_bit;
  board[to] = BoardSquare{static_cast<int8_t>(piece), moving.color};
  board[from] = BoardSquare{EMPTY, NO_COLOR};
}

// The castling tests. Rights are kept from the flags alone, so a set-up
// position can claim a right whose king or rook is not at home: such a
// castle is refused like a forbidden one.
static bool CastleAllowed(const CastleSquares* c) {
  if (c == nullptr) return false;
  if (board[c->king_from].piece != KING || board[c->king_from].color != side) return false;
  if (board[c->rook_from].piece != ROOK || board[c->rook_from].color != side) return false;
  int king = FindKing(side);
  if (king >= 0 && SquareAttacked(king, xside)) return false;
  for (int i = 0; i < 3 && c->must_be_empty[i] >= 0; ++i)
    if (board[c->must_be_empty[i]].color != NO_COLOR) return false;
  for (int i = 0; i < 2; ++i)
    if (SquareAttacked(c->must_be_safe[i], xside)) return false;
  return true;
}

// The rook's move of a castle, when the tests pass.
static int MakeCastleRookMove(const CastleSquares* c) {
  if (!CastleAllowed(c)) return 0;
  ShiftPiece(c->rook_from, c->rook_to, ROOK);
  return 1;
}

// A 960 castle: the king and the rook each have a path (their start and
// end squares and every square between) that must hold nothing but the two
// of them, and no square the king stands on or crosses may be attacked. The
// king's end square is tested again once both stand where they go: a rook
// that shielded the king's rank leaves it open.
static bool Castle960Allowed(const Castle960& c) {
  if (!(castle & CastleRightBit(c.right))) return false;
  if (board[c.king_from].piece != KING || board[c.king_from].color != side) return false;
  if (board[c.rook_from].piece != ROOK || board[c.rook_from].color != side) return false;
  const int paths[2][2] = {{c.king_from, c.king_to}, {c.rook_from, c.rook_to}};
  for (const auto& path : paths) {
    int low = path[0] < path[1] ? path[0] : path[1];
    int high = path[0] < path[1] ? path[1] : path[0];
    for (int s = low; s <= high; ++s)
      if (s != c.king_from && s != c.rook_from && board[s].color != NO_COLOR) return false;
  }
  int step = c.king_to > c.king_from ? 1 : -1;
  for (int s = c.king_from;; s += step) {
    if (SquareAttacked(s, xside)) return false;
    if (s == c.king_to) break;
  }
  return true;
}

static void PlaceCastle960(int king_from, int rook_from, int king_to, int rook_to, int color) {
  EmptySquare(king_from);
  EmptySquare(rook_from);
  FillSquare(king_to, KING, color);
  FillSquare(rook_to, ROOK, color);
}

// The 960 castle's paths stay out of line (gnu::noinline, gnu::cold), and
// take-back tests for them before RestoreBoard: so the standard make and
// take back stay as small as they were and are still inlined into the
// searches (with them inline, standard chess paid in every node).
[[gnu::noinline, gnu::cold]] static uint64_t Castle960KeyChange(Move move) {
  uint64_t change = zobrist.side ^ zobrist.ep[ep] ^ zobrist.ep[NO_EP];
  Castle960 c;
  if (!Castle960Of(move, &c)) return change;
  int new_castle = castle & castle_mask[c.king_from] & castle_mask[c.rook_from];
  change ^= zobrist.castle[castle] ^ zobrist.castle[new_castle];
  const uint64_t* king = zobrist.piece[KING][side];
  const uint64_t* rook = zobrist.piece[ROOK][side];
  return change ^ king[c.king_from] ^ king[c.king_to] ^ rook[c.rook_from] ^ rook[c.rook_to];
}

[[gnu::noinline, gnu::cold]] static void RestoreCastle960(Move move, int mover) {
  Castle960 c;
  if (Castle960Of(move, &c)) PlaceCastle960(c.king_to, c.rook_to, c.king_from, c.rook_from, mover);
}

// Puts the board back as it was before `move`, whose undo record holds
// `captured`; `mover` is the colour that made the move.
static void RestoreBoard(Move move, int captured, int mover) {
  int from = move.from;
  int to = move.to;
  int bits = move.bits;
  ShiftPiece(to, from, (bits & MOVE_PROMOTION) ? static_cast<int>(PAWN) : board[to].piece);
  if (bits & MOVE_EN_PASSANT) {
    // `to`, the en-passant square, was empty before and is empty again.
    FillSquare(to + (mover == WHITE ? -8 : 8), PAWN, mover ^ 1);
  } else if (bits & MOVE_CAPTURE) {
    FillSquare(to, captured, mover ^ 1);
  }
  if (bits & MOVE_CASTLE) {
    const CastleSquares* c = CastleFor(to);
    ShiftPiece(c->rook_to, c->rook_from, ROOK);
  }
}

uint64_t MoveKeyChange(Move move) {
  int from = move.from;
  int to = move.to;
  int bits = move.bits;
  uint64_t change = zobrist.side;
  if (bits & MOVE_CASTLE) {
    if (chess960) [[unlikely]] return Castle960KeyChange(move);
    const CastleSquares* c = CastleFor(to);
    if (c != nullptr)
      change ^= zobrist.piece[ROOK][side][c->rook_from] ^ zobrist.piece[ROOK][side][c->rook_to];
  }
  int new_ep = NO_EP;
  if (bits & MOVE_DOUBLE_STEP) new_ep = side == WHITE ? to - 8 : to + 8;
  int new_castle = castle & castle_mask[from] & castle_mask[to];
  // Equal keys cancel, so an unchanged right or square adds nothing.
  change ^= zobrist.ep[ep] ^ zobrist.ep[new_ep];
  change ^= zobrist.castle[castle] ^ zobrist.castle[new_castle];
  const BoardSquare moving = board[from];
  // Castling is listed from the rights alone: with its king away from home
  // there is no piece to move, and make refuses the move anyway.
  if (moving.color == NO_COLOR) return change;
  if ((bits & MOVE_CAPTURE) && !(bits & MOVE_EN_PASSANT)) change ^= PieceKey(to);
  int placed = (bits & MOVE_PROMOTION) ? static_cast<int>(move.promote) : moving.piece;
  change ^= zobrist.piece[moving.piece][moving.color][from] ^ zobrist.piece[placed][moving.color][to];
  if (bits & MOVE_EN_PASSANT) change ^= PieceKey(side == WHITE ? to - 8 : to + 8);
  return change;
}

// Ends a move that was not refused: the turn, the counters and the key.
template <bool verify_key>
[[gnu::always_inline]] static inline void FinishMove(int new_fifty, int new_castle, int new_ep, uint64_t key) {
  side ^= 1;
  xside ^= 1;
  fifty = new_fifty;
  castle = new_castle;
  ep = new_ep;
  ++hply;
  ++ply;

  if (verify_key) {
    board_key = ComputeKey();
    if (board_key != key) CheckFailed("board_key == new_key", "board");
  } else {
    board_key = key;
    CHECK_INVARIANT(board_key == ComputeKey(), "board");
  }
  CHECK_INVARIANT(PieceSetsMatchBoard(), "board");
}

template <bool verify_key>
[[gnu::noinline, gnu::cold]] static int MakeCastle960(Move move) {
  Castle960 c;
  if (!Castle960Of(move, &c) || !Castle960Allowed(c)) return 0;
  uint64_t key = board_key ^ Castle960KeyChange(move);
  UndoEntry& undo = undo_stack[hply];
  undo.move = move;
  undo.captured = EMPTY;
  undo.castle = castle;
  undo.ep = ep;
  undo.fifty = fifty;
  undo.key = board_key;
  PlaceCastle960(c.king_from, c.rook_from, c.king_to, c.rook_to, side);
  // The king found first is the one every other move is held to: a set-up
  // with two kings of a side must not let a castle leave that one attacked.
  int king = FindKing(side);
  if (SquareAttacked(c.king_to, xside) || (king >= 0 && SquareAttacked(king, xside))) {
    PlaceCastle960(c.king_to, c.rook_to, c.king_from, c.rook_from, side);
    CHECK_INVARIANT(PositionIsConsistent(), "board");
    return 0;
  }
  FinishMove<verify_key>(fifty + 1, castle & castle_mask[c.king_from] & castle_mask[c.rook_from], NO_EP, key);
  return 1;
}

// Both makes share this body; `verify_key` chooses whether the running key
// is held to a fresh computation in every build or only in the checked ones.
template <bool verify_key>
static inline int MakeMoveWith(Move move) {
  // A game longer than the undo stack cannot go on: refusing the move keeps
  // every record inside the stack.
  if (hply < 0 || hply >= UNDO_STACK_SIZE) return 0;
  int from = move.from;
  int to = move.to;
  int bits = move.bits;
  // The key the move leads to, kept apart from the board: it is checked
  // against a fresh computation once the move is made.
  uint64_t key = board_key ^ MoveKeyChange(move);

  if (bits & MOVE_CASTLE) {
    if (chess960) [[unlikely]] return MakeCastle960<verify_key>(move);
    if (!MakeCastleRookMove(CastleFor(to))) return 0;
  }

  const BoardSquare moving = board[from];
  const BoardSquare target = board[to];
  UndoEntry& undo = undo_stack[hply];
  undo.move = move;
  undo.captured = target.piece;
  undo.castle = castle;
  undo.ep = ep;
  undo.fifty = fifty;
  undo.key = board_key;

  int new_ep = NO_EP;
  if (bits & MOVE_DOUBLE_STEP) new_ep = side == WHITE ? to - 8 : to + 8;
  int new_castle = castle & castle_mask[from] & castle_mask[to];
  int new_fifty = (bits & (MOVE_CAPTURE | MOVE_PAWN)) ? 0 : fifty + 1;
  int placed = (bits & MOVE_PROMOTION) ? static_cast<int>(move.promote) : moving.piece;

  // Whatever stood on `to` leaves the sets, then the piece moves.
  uint64_t from_bit = SquareBit(from);
  uint64_t to_bit = SquareBit(to);
  piece_set[target.color][target.piece] &= ~to_bit;
  color_set[target.color] &= ~to_bit;
  piece_set[moving.color][moving.piece] &= ~from_bit;
  piece_set[moving.color][placed] |= to_bit;
  color_set[moving.color] ^= from_bit | to_bit;
  board[to] = BoardSquare{static_cast<int8_t>(placed), moving.color};
  board[from] = BoardSquare{EMPTY, NO_COLOR};

  if (bits & MOVE_EN_PASSANT) EmptySquare(side == WHITE ? to - 8 : to + 8);

  int king = FindKing(side);
  if (king >= 0 && SquareAttacked(king, xside)) {
    RestoreBoard(move, undo.captured, side);
    CHECK_INVARIANT(PositionIsConsistent(), "board");
    return 0;
  }

  FinishMove<verify_key>(new_fifty, new_castle, new_ep, key);
  return 1;
}

int MakeMove(Move move) { return MakeMoveWith<true>(move); }

int MakeSearchMove(Move move) { return MakeMoveWith<false>(move); }

// Two pieces move and either may have stood on the other's path: the
// castle is made and taken back.
[[gnu::noinline, gnu::cold]] static int IsLegalCastle960(Move move) {
  if (!MakeCastle960<false>(move)) return 0;
  TakeBack();
  return 1;
}

int IsLegalWithoutMaking(Move move) {
  if (hply < 0 || hply >= UNDO_STACK_SIZE) return 0;
  int from = move.from;
  int to = move.to;
  int bits = move.bits;
  uint64_t moved = SquareBit(from) | SquareBit(to);
  if (bits & MOVE_CASTLE) {
    if (chess960) [[unlikely]] return IsLegalCastle960(move);
    const CastleSquares* c = CastleFor(to);
    if (!CastleAllowed(c)) return 0;
    moved |= SquareBit(c->rook_from) | SquareBit(c->rook_to);
  }
  // Only where the pieces stand matters to the attack test: the mover's
  // squares, the piece it takes, and its king if the king is the mover.
  const BoardSquare mover = board[from];
  int taken = to;
  if (bits & MOVE_EN_PASSANT) taken = side == WHITE ? to - 8 : to + 8;
  const BoardSquare victim = board[taken];
  uint64_t taken_bit = (bits & MOVE_CAPTURE) ? SquareBit(taken) : 0;

  const uint64_t own_before = color_set[mover.color];
  const uint64_t enemy_before = color_set[victim.color];
  const uint64_t victims_before = piece_set[victim.color][victim.piece];
  color_set[mover.color] ^= moved;
  color_set[victim.color] &= ~taken_bit;
  piece_set[victim.color][victim.piece] &= ~taken_bit;
  uint64_t kings = piece_set[side][KING];
  if (mover.piece == KING) kings ^= SquareBit(from) | SquareBit(to);
  int legal = kings == 0 || !SquareAttacked(LowestSquare(kings), xside);
  piece_set[victim.color][victim.piece] = victims_before;
  color_set[victim.color] = enemy_before;
  color_set[mover.color] = own_before;
  return legal;
}

int MakeNullMove() {
  if (hply < 0 || hply >= UNDO_STACK_SIZE) return 0;
  UndoEntry& undo = undo_stack[hply];
  undo.move.id = 0;
  undo.captured = EMPTY;
  undo.castle = castle;
  undo.ep = ep;
  undo.fifty = fifty;
  undo.key = board_key;
  board_key ^= zobrist.side ^ zobrist.ep[ep] ^ zobrist.ep[NO_EP];
  ep = NO_EP;
  fifty = 0;
  side ^= 1;
  xside ^= 1;
  ++hply;
  ++ply;
  CHECK_INVARIANT(PositionIsConsistent(), "board");
  return 1;
}

// Steps the game state back to the last undo record and returns it; putting
// the pieces back is the caller's part.
static inline const UndoEntry& StepBack() {
  --ply;
  --hply;
  side ^= 1;
  xside ^= 1;
  const UndoEntry& undo = undo_stack[hply];
  ep = undo.ep;
  fifty = undo.fifty;
  castle = undo.castle;
  board_key = undo.key;
  return undo;
}

void TakeBackNullMove() {
  StepBack();
  CHECK_INVARIANT(PositionIsConsistent(), "board");
}

void TakeBack() {
  if (hply <= 0 || hply <= game_start_hply) return;
  const UndoEntry& undo = StepBack();
  // A 960 castle is taken back apart, which leaves RestoreBoard as
  // standard chess has it.
  if ((undo.move.bits & MOVE_CASTLE) && chess960) [[unlikely]]
    RestoreCastle960(undo.move, side);
  else
    RestoreBoard(undo.move, undo.captured, side);
  CHECK_INVARIANT(PositionIsConsistent(), "board");
}
