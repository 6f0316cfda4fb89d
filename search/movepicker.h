// The tournament search's move picker: the moves of a node in stages, each
// named, so that pruning and reductions ask which stage a move came from
// and never read an ordering score. All moves are generated at once and
// scored; the picker hands them out best first:
//
//   table move      the move the table keeps for the position
//   good captures   captures and queen promotions the exchange does not lose,
//                   the most valuable victim first, then the least valuable
//                   attacker
//   killers         the two quiet moves that last refuted a node of this ply
//   countermove     the quiet move that last refuted the move before
//   quiet moves     by their history
//   bad captures    captures that lose material, and underpromotions
//
// The capture search and ProbCut pick from the captures alone and stop
// before the bad ones; the capture search in check picks every evasion.
#pragma once

#include <cstdint>

#include "board/defs.h"
#include "search/history.h"

enum PickStage : uint8_t {
  STAGE_TABLE_MOVE,
  STAGE_GOOD_CAPTURES,
  STAGE_KILLERS,
  STAGE_COUNTERMOVE,
  STAGE_QUIET_MOVES,
  STAGE_BAD_CAPTURES,
};

struct MovePicker {
  int next;
  int end;
  // No bad capture is picked (the capture search out of check, ProbCut).
  bool good_only;
  // The move picked last: its stage, and for a quiet move its history.
  PickStage stage;
  int history;
};

// Each starts a picker over the moves generated at this ply (the main
// search and the capture search in check: every move; the capture search
// and ProbCut: the captures).
void StartMainPicker(MovePicker* picker, uint16_t table_move, const MoveContext& context);
void StartCapturePicker(MovePicker* picker, uint16_t table_move, const MoveContext& context, bool in_check);
void StartProbCutPicker(MovePicker* picker, uint16_t table_move, const MoveContext& context);
// The next move, or NO_MOVE once the picker's stages are done.
Move NextMove(MovePicker* picker);
