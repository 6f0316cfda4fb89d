// The referee's board: the engine library's one position, moved only by
// legal moves, and the rules that end a game on it. The referee judges every
// move an engine sends against this board, never against the engine's word.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/defs.h"

enum RuleEnd {
  RULE_NONE,
  RULE_CHECKMATE,
  RULE_STALEMATE,
  RULE_THREEFOLD,
  RULE_FIFTY_MOVES,
  RULE_DEAD_MATERIAL,
};

extern const char START_FEN[];

// The board library's tables; once per process.
void RefereeInit();
// Chess960 from the next set-up on: castling fields may name the rooks'
// files (Shredder-FEN) as well as KQkq (X-FEN), and a castle is the king
// taking its own rook (d1b1), in the engines' text as on the board.
void SetChess960Games(bool on);
bool Chess960Games();
// Sets up `fen` (the start position when empty); nullptr, or what is wrong
// with it: a broken text, the side not to move in check, no legal move, a
// half-move clock already at the limit.
const char* RefereeSetUp(const std::string& fen);
// The legal moves of the current position, in generation order.
const std::vector<Move>& LegalMoves();
// The legal move whose coordinate text (e2e4, e7e8q, e1g1; in Chess960 the
// king onto its rook, e1h1) is exactly `text`; NO_MOVE for anything else.
Move FindLegalMove(const char* text);
// Plays one of LegalMoves(); false when the board has no room for it.
bool RefereePlay(Move move);
// Plies played since the set-up.
int PliesPlayed();
// Whether the rules end the game here, checked in this order: mate and
// stalemate, then threefold repetition, the fifty-move rule, dead material.
RuleEnd RuleEndOfGame();
// Neither side can ever mate: kings alone, one knight or bishops of one
// square colour only (bishops of both sides counted together).
bool DeadMaterial();
// The current position as FEN text, its move number counted on from the
// set-up's.
std::string RefereeFen();
// The set-up's move number and side to move, for the game's move numbers.
int StartMoveNumber();
int StartSide();
