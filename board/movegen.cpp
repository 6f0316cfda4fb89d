#include "board/movegen.h"

#include <initializer_list>

#include "board/board.h"
#include "board/chess960.h"
#include "board/keys.h"
#include "board/pieceset.h"
#include "board/raysets.h"

// Every add goes through here. The capacity test keeps a pathological
// set-up (dozens of queens) from writing past the shared list; no position
// reached by play comes near it.
static inline void AddMove(int from, int to, int promote, int bits, int score) {
  int slot = ply_end[ply];
  if (slot >= MOVE_LIST_SIZE) return;
  move_list[slot].move = MakeMoveId(from, to, promote, bits);
  move_list[slot].score = score;
  ply_end[ply] = slot + 1;
}

static inline int CaptureScore(int to, int attacker) {
  return 10 * board[to].piece - attacker + CAPTURE_SCORE_BASE;
}

void AddPromotions(int from, int to, int flags) {
  for (int promote = KNIGHT; promote <= QUEEN; ++promote)
    AddMove(from, to, promote, flags | MOVE_PROMOTION, PROMOTION_SCORE_BASE + promote);
}

// A pawn capture or push, turned into four promotions on the last rank.
static inline void AddPawnMove(int from, int to, int flags, int score) {
  if (to > 55 || to < 8)
    AddPromotions(from, to, flags);
  else
    AddMove(from, to, 0, flags, score);
}

static inline void AddPawnCaptures(int s) {
  int file = FileOf(s);
  if (side == WHITE) {
    if (file != 0 && board[s + 7].color == BLACK)
      AddPawnMove(s, s + 7, MOVE_PAWN | MOVE_CAPTURE, CaptureScore(s + 7, PAWN));
    if (file != 7 && board[s + 9].color == BLACK)
      AddPawnMove(s, s + 9, MOVE_PAWN | MOVE_CAPTURE, CaptureScore(s + 9, PAWN));
  } else {
    if (file != 0 && board[s - 9].color == WHITE)
      AddPawnMove(s, s - 9, MOVE_PAWN | MOVE_CAPTURE, CaptureScore(s - 9, PAWN));
    if (file != 7 && board[s - 7].color == WHITE)
      AddPawnMove(s, s - 7, MOVE_PAWN | MOVE_CAPTURE, CaptureScore(s - 7, PAWN));
  }
}

static inline void AddPawnPushes(int s) {
  if (side == WHITE) {
    if (board[s + 8].color != NO_COLOR) return;
    AddPawnMove(s, s + 8, MOVE_PAWN, history_table[s * 64 + s + 8]);
    if (s >= 8 && s <= 15 && board[s + 16].color == NO_COLOR)
      AddMove(s, s + 16, 0, MOVE_PAWN | MOVE_DOUBLE_STEP, history_table[s * 64 + s + 16]);
  } else {
    if (board[s - 8].color != NO_COLOR) return;
    AddPawnMove(s, s - 8, MOVE_PAWN, history_table[s * 64 + s - 8]);
    if (s >= 48 && s <= 55 && board[s - 16].color == NO_COLOR)
      AddMove(s, s - 16, 0, MOVE_PAWN | MOVE_DOUBLE_STEP, history_table[s * 64 + s - 16]);
  }
}

// The en-passant square must have the double-stepped enemy pawn right in front
// of it and be empty itself. Play always leaves it so; a set-up text or a
// placed piece may not, and such a square gives no capture.
static inline bool EnPassantPossible() {
  if (ep == NO_EP || board[ep].color != NO_COLOR) return false;
  int victim = side == WHITE ? ep - 8 : ep + 8;
  return victim >= 0 && victim < SQUARE_COUNT && board[victim].piece == PAWN &&
         board[victim].color == xside;
}

static inline void AddEnPassant() {
  if (!EnPassantPossible()) return;
  const int flags = MOVE_PAWN | MOVE_EN_PASSANT | MOVE_CAPTURE;
  int file = FileOf(ep);
  if (side == WHITE) {
    if (file != 0 && ep - 9 >= 0 && board[ep - 9].piece == PAWN && board[ep - 9].color == WHITE)
      AddMove(ep - 9, ep, 0, flags, EN_PASSANT_SCORE);
    if (file != 7 && ep - 7 >= 0 && board[ep - 7].piece == PAWN && board[ep - 7].color == WHITE)
      AddMove(ep - 7, ep, 0, flags, EN_PASSANT_SCORE);
  } else {
    if (file != 0 && ep + 7 < SQUARE_COUNT && board[ep + 7].piece == PAWN &&
        board[ep + 7].color == BLACK)
      AddMove(ep + 7, ep, 0, flags, EN_PASSANT_SCORE);
    if (file != 7 && ep + 9 < SQUARE_COUNT && board[ep + 9].piece == PAWN &&
        board[ep + 9].color == BLACK)
      AddMove(ep + 9, ep, 0, flags, EN_PASSANT_SCORE);
  }
}

// Pawns stand on ranks 2..7 in play; a set-up may put one on its last rank,
// where it has no square to move to, or on its first rank.
static inline bool PawnCanMove(int s) { return side == WHITE ? s < 56 : s >= 8; }

void GeneratePawnMoves() {
  for (uint64_t pawns = piece_set[side][PAWN]; pawns; pawns = WithoutLowest(pawns)) {
    int s = LowestSquare(pawns);
    if (!PawnCanMove(s)) continue;
    AddPawnCaptures(s);
    AddPawnPushes(s);
  }
  AddEnPassant();
}

// The pieces above the pawn, lowest square first.
static inline uint64_t OfficerSquares() {
  const uint64_t* own = piece_set[side];
  return own[KNIGHT] | own[BISHOP] | own[ROOK] | own[QUEEN] | own[KING];
}

static inline void AddPieceMovesFrom(int s) {
  int piece = board[s].piece;
  for (int r = 0; r < ray_count[piece]; ++r) {
    const int8_t* ray = move_rays[piece][s][r];
    for (int k = 0; k < RAY_STEPS; ++k) {
      int to = ray[k];
      if (to == RAY_END) break;
      int color = board[to].color;
      if (color == side) break;
      if (color == xside) {
        AddMove(s, to, 0, MOVE_CAPTURE, CaptureScore(to, piece));
        break;
      }
      AddMove(s, to, 0, 0, history_table[s * 64 + to]);
    }
  }
}

// Queen rays 0..3 are the rook's rays 0..3 and queen rays 4..7 the
// bishop's, so a slider's ray r runs along line r (rook, queen) or r + 4
// (bishop).
static inline int LineOfRay(int piece, int r) { return piece == BISHOP ? r + ROOK_LINES : r; }

// What a piece of kind `piece` on `s` could capture on an empty board: a
// piece with no enemy there has no capture at all.
static inline uint64_t Reach(int piece, int s) {
  switch (piece) {
    case KNIGHT: return ray_sets.knight[s];
    case BISHOP: return ray_sets.bishop_lines[s];
    case ROOK: return ray_sets.rook_lines[s];
    case QUEEN: return ray_sets.rook_lines[s] | ray_sets.bishop_lines[s];
    default: return ray_sets.king[s];
  }
}

// Only the nearest occupied square of each ray can be captured, so sliders
// jump to it; knights and kings have a single step per ray anyway.
static inline void AddPieceCapturesFrom(int s, uint64_t occupied, uint64_t enemy) {
  int piece = board[s].piece;
  if ((Reach(piece, s) & enemy) == 0) return;
  if (piece == KNIGHT || piece == KING) {
    for (int r = 0; r < ray_count[piece]; ++r) {
      int to = move_rays[piece][s][r][0];
      if (to != RAY_END && board[to].color == xside)
        AddMove(s, to, 0, MOVE_CAPTURE, CaptureScore(to, piece));
    }
    return;
  }
  for (int r = 0; r < ray_count[piece]; ++r) {
    int line = LineOfRay(piece, r);
    uint64_t ray = ray_sets.line[s][line];
    if ((ray & enemy) == 0) continue;
    uint64_t blockers = ray & occupied;
    int to = LineRisesAt(line) ? LowestSquare(blockers) : HighestSquare(blockers);
    if (board[to].color == xside) AddMove(s, to, 0, MOVE_CAPTURE, CaptureScore(to, piece));
  }
}

// Listed from the rights alone, as the standard castles are: make tests the
// squares. Out of line, like make's 960 castle, to leave standard chess's
// generation as it was.
[[gnu::noinline, gnu::cold]] static void AddCastles960() {
  for (bool queen_side : {false, true}) {
    Move m = Castle960Move(queen_side);
    if (m.id != 0) AddMove(m.from, m.to, 0, MOVE_CASTLE, history_table[m.from * 64 + m.to]);
  }
}

void GeneratePieceMoves() {
  for (uint64_t set = OfficerSquares(); set; set = WithoutLowest(set))
    AddPieceMovesFrom(LowestSquare(set));
  if (castle == 0) return;
  if (chess960) [[unlikely]] {
    AddCastles960();
  } else if (side == WHITE) {
    if (castle & CASTLE_WHITE_KING) AddMove(4, 6, 0, MOVE_CASTLE, history_table[4 * 64 + 6]);
    if (castle & CASTLE_WHITE_QUEEN) AddMove(4, 2, 0, MOVE_CASTLE, history_table[4 * 64 + 2]);
  } else {
    if (castle & CASTLE_BLACK_KING) AddMove(60, 62, 0, MOVE_CASTLE, history_table[60 * 64 + 62]);
    if (castle & CASTLE_BLACK_QUEEN) AddMove(60, 58, 0, MOVE_CASTLE, history_table[60 * 64 + 58]);
  }
}

void GenerateMoves() {
  ply_end[ply] = ply_first[ply];
  GeneratePawnMoves();
  GeneratePieceMoves();
  ply_first[ply + 1] = ply_end[ply];
}

void GenerateCaptures() {
  ply_end[ply] = ply_first[ply];
  uint64_t enemy = color_set[xside];
  for (uint64_t pawns = piece_set[side][PAWN]; pawns; pawns = WithoutLowest(pawns)) {
    int s = LowestSquare(pawns);
    if ((ray_sets.pawn_attacks[side][s] & enemy) && PawnCanMove(s)) AddPawnCaptures(s);
  }
  uint64_t occupied = Occupied();
  for (uint64_t set = OfficerSquares(); set; set = WithoutLowest(set))
    AddPieceCapturesFrom(LowestSquare(set), occupied, enemy);
  AddEnPassant();
  ply_first[ply + 1] = ply_end[ply];
}
