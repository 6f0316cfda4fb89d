#include "selfplay/referee.h"

#include <cstdlib>
#include <cstring>

#include "board/attack.h"
#include "board/board.h"
#include "board/chess960.h"
#include "board/fencheck.h"
#include "board/keys.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/pieceset.h"
#include "search/newgame.h"

const char START_FEN[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// a1 is a dark square.
static constexpr uint64_t DARK_SQUARES = 0xAA55AA55AA55AA55ULL;
// A position seen twice before, and now a third time, draws.
static constexpr int THREEFOLD_EARLIER = 2;

static std::vector<Move> legal_moves;
// One key per position since the set-up, the en-passant square counted only
// where a capture there is legal: the board's key counts it after every
// double step, which would hide a repetition.
static std::vector<uint64_t> position_keys;
static int start_move_number = 1;
static int start_side = WHITE;

static void ListLegalMoves() {
  legal_moves.clear();
  ply = 0;
  GenerateMoves();
  std::vector<Move> generated;
  for (int i = ply_first[0]; i < ply_end[0]; ++i) generated.push_back(move_list[i].move);
  for (Move m : generated)
    if (IsLegalMove(m)) legal_moves.push_back(m);
  ply = 0;
}

static uint64_t RepetitionKey() {
  if (ep == NO_EP) return board_key;
  for (Move m : legal_moves)
    if (m.bits & MOVE_EN_PASSANT) return board_key;
  return board_key ^ zobrist.ep[ep] ^ zobrist.ep[NO_EP];
}

static void NotePosition() {
  ListLegalMoves();
  position_keys.push_back(RepetitionKey());
}

void RefereeInit() {
  InitMoveTables();
  InitZobrist();
}

void SetChess960Games(bool on) { chess960 = on ? 1 : 0; }

bool Chess960Games() { return chess960 != 0; }

static int MoveNumberOf(const std::string& fen) {
  // The sixth field; the loader's own count is kept in half-moves.
  int field = 0;
  size_t i = 0;
  while (i < fen.size()) {
    while (i < fen.size() && fen[i] == ' ') ++i;
    if (i >= fen.size()) break;
    size_t end = fen.find(' ', i);
    if (end == std::string::npos) end = fen.size();
    if (++field == 6) return std::atoi(fen.substr(i, end - i).c_str());
    i = end;
  }
  return 1;
}

const char* RefereeSetUp(const std::string& fen) {
  const std::string& text = fen.empty() ? std::string(START_FEN) : fen;
  if (const char* problem = FenProblem(text.c_str())) return problem;
  SetUpFEN(text.c_str(), 0);
  ply = 0;
  position_keys.clear();
  start_move_number = MoveNumberOf(text);
  if (start_move_number < 1) start_move_number = 1;
  start_side = side;
  if (InCheck(xside)) return "the side not to move is in check";
  if (fifty >= FIFTY_MOVE_LIMIT) return "the half-move clock is already at the fifty-move limit";
  NotePosition();
  if (legal_moves.empty()) return "the side to move has no legal move";
  return nullptr;
}

const std::vector<Move>& LegalMoves() { return legal_moves; }

Move FindLegalMove(const char* text) {
  for (Move m : legal_moves)
    if (std::strcmp(MoveToText(m), text) == 0) return m;
  return NO_MOVE;
}

bool RefereePlay(Move move) {
  ply = 0;
  if (!MakeMove(move)) return false;
  ply = 0;
  NotePosition();
  return true;
}

int PliesPlayed() { return static_cast<int>(position_keys.size()) - 1; }

static bool Threefold() {
  int last = static_cast<int>(position_keys.size()) - 1;
  int seen = 0;
  // No position before the last capture or pawn move can come back.
  for (int i = last - 2; i >= 0 && i >= last - fifty; i -= 2)
    if (position_keys[i] == position_keys[last]) ++seen;
  return seen >= THREEFOLD_EARLIER;
}

bool DeadMaterial() {
  for (int color = WHITE; color <= BLACK; ++color)
    if (piece_set[color][PAWN] | piece_set[color][ROOK] | piece_set[color][QUEEN]) return false;
  uint64_t knights = piece_set[WHITE][KNIGHT] | piece_set[BLACK][KNIGHT];
  uint64_t bishops = piece_set[WHITE][BISHOP] | piece_set[BLACK][BISHOP];
  if (knights != 0) return bishops == 0 && __builtin_popcountll(knights) == 1;
  return (bishops & DARK_SQUARES) == 0 || (bishops & ~DARK_SQUARES) == 0;
}

RuleEnd RuleEndOfGame() {
  if (legal_moves.empty()) return InCheck(side) ? RULE_CHECKMATE : RULE_STALEMATE;
  if (Threefold()) return RULE_THREEFOLD;
  if (fifty >= FIFTY_MOVE_LIMIT) return RULE_FIFTY_MOVES;
  if (DeadMaterial()) return RULE_DEAD_MATERIAL;
  return RULE_NONE;
}

std::string RefereeFen() {
  char fen[FEN_TEXT_SIZE];
  PositionToFen(fen);
  // The loader keeps the set-up's move number in its half-move count, so
  // the move number is made again from the plies played here.
  std::string text(fen);
  text.erase(text.rfind(' '));
  int move_number = start_move_number + (PliesPlayed() + (start_side == BLACK ? 1 : 0)) / 2;
  return text + " " + std::to_string(move_number);
}

int StartMoveNumber() { return start_move_number; }
int StartSide() { return start_side; }
