/*
 * Works out chess moves on a private copy of the engine's position by plain whole-board scans,
 * touching none of the engine's own board state. CopyEnginePosition fills the copy, the two
 * generators list moves with their ordering scores, and RefMakeMove plays one of them or refuses
 * it. The lists are pseudo-legal: a move that leaves the king attacked, or a castling move whose
 * path is blocked, is only rejected when it is made. The engine's zobrist, move_rays, ray_count
 * and history_table are read directly, so they must be set up first.
 */
#include "reference_board.h"

#include "board/board.h"
#include "board/keys.h"
#include "board/makemove.h"
#include "board/movegen.h"

RefPosition CopyEnginePosition() {
  RefPosition p{};
  static_cast<PositionSnapshot&>(p) = TakeSnapshot();
  return p;
}

uint64_t RefComputeKey(const RefPosition& p) {
  uint64_t key = 0;
  for (int s = 0; s < SQUARE_COUNT; ++s) {
    const BoardSquare& sq = p.board[s];
    if (sq.piece != EMPTY && sq.color != NO_COLOR) key ^= zobrist.piece[sq.piece][sq.color][s];
  }
  // En-passant and castling state are hashed unconditionally, so NO_EP and a castle value of 0
  // index table entries too; the running key in RefMakeMove swaps the same entries.
  key ^= zobrist.ep[p.ep];
  key ^= zobrist.castle[p.castle];
  if (p.side == BLACK) key ^= zobrist.side;
  return key;
}

int RefFindKing(const RefPosition& p, int color) {
  for (int s = 0; s < SQUARE_COUNT; ++s)
    if (p.board[s].piece == KING && p.board[s].color == color) return s;
  // A board without this king is allowed: callers take a negative square as "not in check".
  return -1;
}

// Walks outward from each piece of colour `by` until the target or a blocker is met. Pawns count
// by their capture squares only, whether or not anything stands there.
int RefSquareAttacked(const RefPosition& p, int target, int by) {
  for (int s = 0; s < SQUARE_COUNT; ++s) {
    if (p.board[s].color != by) continue;
    int piece = p.board[s].piece;
    if (piece == PAWN) {
      int file = s % 8;
      if (by == WHITE) {
        // The file tests stop wrap-around: a white pawn on a4 (24) would otherwise hit 24 + 7 =
        // 31, which is h4.
        if (file != 0 && s + 7 == target) return 1;
        if (file != 7 && s + 9 == target) return 1;
      } else {
        if (file != 0 && s - 9 == target) return 1;
        if (file != 7 && s - 7 == target) return 1;
      }
      continue;
    }
    for (int r = 0; r < ray_count[piece]; ++r) {
      for (int k = 0; k < RAY_STEPS; ++k) {
        int t = move_rays[piece][s][r][k];
        // The target is compared before the blocker test, so an occupied target still counts as
        // attacked.
        if (t == target) return 1;
        if (t == RAY_END) break;
        if (p.board[t].color != NO_COLOR) break;
      }
    }
  }
  return 0;
}

int RefInCheck(const RefPosition& p, int color) {
  int king = RefFindKing(p, color);
  if (king < 0) return 0;
  return RefSquareAttacked(p, king, color ^ 1);
}

// ---- Generation ----------------------------------------------------------

namespace {

struct Generator {
  const RefPosition& p;
  std::vector<ScoredMove> list;

  // Moves beyond the limit are dropped silently, so the order of the generating calls decides
  // which ones survive.
  void Add(int from, int to, int promote, int bits, int score) {
    // The shared list has room for MOVE_LIST_SIZE entries in all.
    if (static_cast<int>(list.size()) >= MOVE_LIST_SIZE) return;
    ScoredMove m;
    m.move = MakeMoveId(from, to, promote, bits);
    m.score = score;
    list.push_back(m);
  }

  int History(int from, int to) const { return history_table[from * 64 + to]; }
  // The victim's piece code weighs ten times the attacker's, so a higher-coded victim sorts first
  // and, among equal victims, the lower-coded attacker does.
  int Capture(int to, int attacker) const { return 10 * p.board[to].piece - attacker + 100000; }

  void PawnMove(int from, int to, int bits, int score) {
    bool last_rank = to > 55 || to < 8;
    if (!last_rank) {
      Add(from, to, 0, bits, score);
      return;
    }
    // Promotions ignore the score passed in and get one above 1000000, ahead of ordinary captures.
    // The incoming bits are kept, so a capturing promotion still carries MOVE_CAPTURE.
    for (int promote = KNIGHT; promote <= QUEEN; ++promote)
      Add(from, to, promote, bits | MOVE_PROMOTION, 1000000 + promote);
  }

  // A pawn on its own last rank has nowhere to go.
  bool PawnCanMove(int s) const { return p.side == WHITE ? s < 56 : s >= 8; }

  // Relies on PawnCanMove having been checked: with that and the file tests, the indexes stay on
  // the board. The highest for White is 54 + 9 = 63, the lowest for Black 9 - 9 = 0.
  void PawnCaptures(int s) {
    int file = s % 8;
    int enemy = p.side ^ 1;
    if (p.side == WHITE) {
      if (file != 0 && p.board[s + 7].color == enemy)
        PawnMove(s, s + 7, MOVE_PAWN | MOVE_CAPTURE, Capture(s + 7, PAWN));
      if (file != 7 && p.board[s + 9].color == enemy)
        PawnMove(s, s + 9, MOVE_PAWN | MOVE_CAPTURE, Capture(s + 9, PAWN));
    } else {
      if (file != 0 && p.board[s - 9].color == enemy)
        PawnMove(s, s - 9, MOVE_PAWN | MOVE_CAPTURE, Capture(s - 9, PAWN));
      if (file != 7 && p.board[s - 7].color == enemy)
        PawnMove(s, s - 7, MOVE_PAWN | MOVE_CAPTURE, Capture(s - 7, PAWN));
    }
  }

  void PawnPushes(int s) {
    int step = p.side == WHITE ? 8 : -8;
    bool start_rank = p.side == WHITE ? (s >= 8 && s <= 15) : (s >= 48 && s <= 55);
    // Returning here also rules out the double step, so a pawn cannot jump over a piece.
    if (p.board[s + step].color != NO_COLOR) return;
    PawnMove(s, s + step, MOVE_PAWN, History(s, s + step));
    if (start_rank && p.board[s + 2 * step].color == NO_COLOR)
      Add(s, s + 2 * step, 0, MOVE_PAWN | MOVE_DOUBLE_STEP, History(s, s + 2 * step));
  }

  bool HoldsPawn(int s, int color) const {
    // The range test is needed because the squares are computed from p.ep: with White to move and
    // ep at 3, the victim square would be -5.
    return s >= 0 && s < SQUARE_COUNT && p.board[s].piece == PAWN && p.board[s].color == color;
  }

  // Only an empty en-passant square with the enemy pawn in front of it
  // (as play always leaves it) gives a capture.
  void EnPassant() {
    if (p.ep == NO_EP || p.board[p.ep].color != NO_COLOR) return;
    int victim = p.side == WHITE ? p.ep - 8 : p.ep + 8;
    if (!HoldsPawn(victim, p.side ^ 1)) return;
    const int bits = MOVE_PAWN | MOVE_EN_PASSANT | MOVE_CAPTURE;
    int file = p.ep % 8;
    // With White to move and ep on e6 (44), the victim is on e5 (36) and the capturers can stand
    // on d5 (44 - 9 = 35) or f5 (44 - 7 = 37). The score is fixed because the target square is
    // empty and has no victim to rate.
    if (p.side == WHITE) {
      if (file != 0 && HoldsPawn(p.ep - 9, WHITE)) Add(p.ep - 9, p.ep, 0, bits, 99999);
      if (file != 7 && HoldsPawn(p.ep - 7, WHITE)) Add(p.ep - 7, p.ep, 0, bits, 99999);
    } else {
      if (file != 0 && HoldsPawn(p.ep + 7, BLACK)) Add(p.ep + 7, p.ep, 0, bits, 99999);
      if (file != 7 && HoldsPawn(p.ep + 9, BLACK)) Add(p.ep + 9, p.ep, 0, bits, 99999);
    }
  }

  void PieceMoves(int s, bool captures_only) {
    int piece = p.board[s].piece;
    for (int r = 0; r < ray_count[piece]; ++r) {
      for (int k = 0; k < RAY_STEPS; ++k) {
        int to = move_rays[piece][s][r][k];
        if (to == RAY_END) break;
        if (p.board[to].color == p.side) break;
        if (p.board[to].color == p.xside) {
          Add(s, to, 0, MOVE_CAPTURE, Capture(to, piece));
          break;
        }
        // In captures-only mode an empty square adds nothing, but the ray goes on to look for an
        // enemy further out.
        if (!captures_only) Add(s, to, 0, 0, History(s, to));
      }
    }
  }

  // Looks at the rights alone; CastleRook tests the pieces, the empty squares and the attacks when
  // the move is made.
  void Castling() {
    if (p.side == WHITE) {
      if (p.castle & 1) Add(4, 6, 0, MOVE_CASTLE, History(4, 6));
      if (p.castle & 2) Add(4, 2, 0, MOVE_CASTLE, History(4, 2));
    } else {
      if (p.castle & 4) Add(60, 62, 0, MOVE_CASTLE, History(60, 62));
      if (p.castle & 8) Add(60, 58, 0, MOVE_CASTLE, History(60, 58));
    }
  }

  bool OwnPawn(int s) const { return p.board[s].piece == PAWN && p.board[s].color == p.side; }
  bool OwnPiece(int s) const { return p.board[s].color == p.side && p.board[s].piece > PAWN; }
};

}  // namespace

// Pawn moves come first, then en passant, pieces and castling, each scan in rising square order.
// RefGenerateCaptures puts en passant last instead, so the two lists differ in order.
std::vector<ScoredMove> RefGenerateMoves(const RefPosition& p) {
  Generator g{p, {}};
  for (int s = 0; s < SQUARE_COUNT; ++s) {
    if (!g.OwnPawn(s) || !g.PawnCanMove(s)) continue;
    g.PawnCaptures(s);
    g.PawnPushes(s);
  }
  g.EnPassant();
  for (int s = 0; s < SQUARE_COUNT; ++s)
    if (g.OwnPiece(s)) g.PieceMoves(s, false);
  g.Castling();
  return g.list;
}

std::vector<ScoredMove> RefGenerateCaptures(const RefPosition& p) {
  Generator g{p, {}};
  for (int s = 0; s < SQUARE_COUNT; ++s)
    if (g.OwnPawn(s) && g.PawnCanMove(s)) g.PawnCaptures(s);
  for (int s = 0; s < SQUARE_COUNT; ++s)
    if (g.OwnPiece(s)) g.PieceMoves(s, true);
  g.EnPassant();
  return g.list;
}

// ---- Make ------------------------------------------------------------------

static const int castle_mask[SQUARE_COUNT] = {
    13, 15, 15, 15, 12, 15, 15, 14, 15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15, 7,  15, 15, 15, 3,  15, 15, 11,
};

// An empty square contributes 0, which leaves a key unchanged when XORed in.
static uint64_t KeyOf(const RefPosition& p, int s) {
  const BoardSquare& sq = p.board[s];
  if (sq.color == NO_COLOR) return 0;
  return zobrist.piece[sq.piece][sq.color][s];
}

static void Empty(RefPosition& p, int s) {
  p.board[s].piece = EMPTY;
  p.board[s].color = NO_COLOR;
}

static bool Holds(const RefPosition& p, int s, int piece, int color) {
  return p.board[s].piece == piece && p.board[s].color == color;
}

// The castling tests and the rook's move; the king and rook must stand at
// home, since rights can be claimed by a set-up without them.
static bool CastleRook(RefPosition& p, int to, uint64_t* key) {
  int king_from, rook_from, rook_to;
  // `empty` and `safe` differ on the queen's side: b1 (1) or b8 (57) must be vacant but may be
  // attacked, since the king does not cross it.
  std::vector<int> empty, safe;
  switch (to) {
    case 6: king_from = 4, rook_from = 7, rook_to = 5, empty = {5, 6}, safe = {5, 6}; break;
    case 2: king_from = 4, rook_from = 0, rook_to = 3, empty = {1, 2, 3}, safe = {3, 2}; break;
    case 62: king_from = 60, rook_from = 63, rook_to = 61, empty = {61, 62}, safe = {61, 62}; break;
    case 58: king_from = 60, rook_from = 56, rook_to = 59, empty = {57, 58, 59}, safe = {59, 58}; break;
    default: return false;
  }
  if (!Holds(p, king_from, KING, p.side) || !Holds(p, rook_from, ROOK, p.side)) return false;
  int king = RefFindKing(p, p.side);
  if (king >= 0 && RefSquareAttacked(p, king, p.xside)) return false;
  for (int s : empty)
    if (p.board[s].color != NO_COLOR) return false;
  for (int s : safe)
    if (RefSquareAttacked(p, s, p.xside)) return false;
  // All refusals come before this first write, so a false return leaves the position and key
  // untouched. Only the rook moves here; RefMakeMove moves the king like any other piece.
  p.board[rook_to] = p.board[rook_from];
  *key ^= KeyOf(p, rook_to) ^ KeyOf(p, rook_from);
  Empty(p, rook_from);
  return true;
}

// Returns 1 when the move is played and 0 when it is refused; *running_key is written only on
// success.
int RefMakeMove(RefPosition& p, Move move, uint64_t* running_key) {
  if (p.hply < 0 || p.hply >= UNDO_STACK_SIZE) return 0;
  // Taken before CastleRook can shift the rook, so restoring it undoes the whole move.
  const RefPosition before = p;
  uint64_t key = p.key;
  int from = move.from, to = move.to, bits = move.bits;
  if ((bits & MOVE_CASTLE) && !CastleRook(p, to, &key)) return 0;

  p.last = RefUndo{move, p.board[to].piece, p.castle, p.ep, p.fifty, p.key};

  int new_ep = (bits & MOVE_DOUBLE_STEP) ? (p.side == WHITE ? to - 8 : to + 8) : NO_EP;
  if (new_ep != p.ep) key ^= zobrist.ep[p.ep] ^ zobrist.ep[new_ep];
  // Both squares matter, since a rook captured at home loses its right as well. A rook going from
  // a1 (0) to a8 (56) with all rights held leaves 15 & 13 & 7 = 5, the two king-side rights.
  int new_castle = p.castle & castle_mask[from] & castle_mask[to];
  if (new_castle != p.castle) key ^= zobrist.castle[p.castle] ^ zobrist.castle[new_castle];
  int new_fifty = (bits & (MOVE_CAPTURE | MOVE_PAWN)) ? 0 : p.fifty + 1;
  // The captured piece must leave the key before its square is overwritten. An en-passant victim
  // stands elsewhere and is removed further down.
  if ((bits & MOVE_CAPTURE) && !(bits & MOVE_EN_PASSANT)) key ^= KeyOf(p, to);
  key ^= KeyOf(p, from);
  p.board[to] = p.board[from];
  Empty(p, from);
  if (bits & MOVE_PROMOTION) p.board[to].piece = static_cast<int8_t>(move.promote);
  // Hashed after the promotion is applied, so the key gets the new piece and not the pawn.
  key ^= KeyOf(p, to);
  if (bits & MOVE_EN_PASSANT) {
    int victim = p.side == WHITE ? to - 8 : to + 8;
    key ^= KeyOf(p, victim);
    Empty(p, victim);
  }
  key ^= zobrist.side;

  // p.side still names the mover here, so this finds the mover's king on its square after the
  // move.
  int king = RefFindKing(p, p.side);
  if (king >= 0 && RefSquareAttacked(p, king, p.xside)) {
    // A refusal restores everything except `last`, which keeps the record of the refused move.
    RefUndo written = p.last;
    p = before;
    p.last = written;
    return 0;
  }
  p.side ^= 1;
  p.xside ^= 1;
  p.fifty = new_fifty;
  p.castle = new_castle;
  p.ep = new_ep;
  ++p.hply;
  ++p.ply;
  // Recomputed from the board once side, castle and ep are final, while `key` was updated step by
  // step from the old p.key. The caller gets both and can compare them.
  p.key = RefComputeKey(p);
  *running_key = key;
  return 1;
}
