/*
 * Copies the board module's globals into a PositionState and back; the two functions mirror each
 * other, so a field added to one must be added to the other.
 */
#include "board/position.h"

#include <cstring>

#include "board/board.h"

void SavePosition(PositionState* state) {
  std::memcpy(state->board, board, sizeof state->board);
  std::memcpy(state->piece_set, piece_set, sizeof state->piece_set);
  std::memcpy(state->color_set, color_set, sizeof state->color_set);
  state->side = side;
  state->xside = xside;
  state->castle = castle;
  state->ep = ep;
  state->fifty = fifty;
  state->hply = hply;
  state->game_start_hply = game_start_hply;
  state->board_key = board_key;
  // Copies just the first hply records, so later entries of state->undo keep whatever they held; a
  // negative hply would become a huge size_t.
  std::memcpy(state->undo, undo_stack, sizeof(UndoEntry) * static_cast<size_t>(hply));
}

void RestorePosition(const PositionState& state) {
  std::memcpy(board, state.board, sizeof state.board);
  std::memcpy(piece_set, state.piece_set, sizeof state.piece_set);
  std::memcpy(color_set, state.color_set, sizeof state.color_set);
  side = state.side;
  xside = state.xside;
  castle = state.castle;
  ep = state.ep;
  fifty = state.fifty;
  hply = state.hply;
  game_start_hply = state.game_start_hply;
  board_key = state.board_key;
  std::memcpy(undo_stack, state.undo, sizeof(UndoEntry) * static_cast<size_t>(state.hply));
  ply = 0;
}
