// The tournament search: principal variation search with a depth-keeping
// transposition table, null-move pruning, late move reductions, near-leaf
// pruning and a capture search that skips losing captures. It shares the
// board, the evaluation, the move list, the line table `pv` and the node
// counters with the classical search; the driver deepens it.
#pragma once

#include "board/defs.h"
#include "search/history.h"

// Forgets the killer moves of the previous search, halves its move history
// and ages the table's entries, and clears the root's counts of each
// move's nodes; called once per search before the first iteration.
void PrepareTournamentSearch();
// One iteration from the root with the window (alpha, beta): returns the
// score and leaves the line in pv[0]. A root move that raises alpha enters
// pv[0] at once, so after a time-out pv[0][0] is the best move found so far.
int TournamentRoot(int depth, int alpha, int beta);
// One iteration at `depth`, its window centred on the previous iteration's
// score and widened where the score falls out of it, until the score lies
// inside: the score of a search with the full window.
int AspirationSearch(int depth, int last_score);
// Takes back every move and passed turn the search still has made, after
// the time-out's jump out of it.
void UnwindSearch();
// The capture search's score of the current position with the whole
// window, from the side to move's point of view: where it equals the static
// score, the position is quiet (the tuner's data generator keeps only
// those). The caller keeps the clock and node limits from stopping it.
int CaptureSearchScore();
// The move the table keeps for the current position, as generated there
// (pseudo-legal), or NO_MOVE.
Move TournamentTableMove();

// Parts of the search that the tests look at on their own.
//
// How many plies the first, null-window search of a late quiet move gives
// up: the move_number-th legal move (counted from 1) of a node `depth`
// plies from the horizon. The first moves are never reduced.
int LateMoveReduction(int depth, int move_number, bool pv_node);
// How many quiet moves a node `depth` plies from the horizon tries before
// it prunes the rest (NO_LATE_MOVE_LIMIT: it prunes none), where its static
// score improves on its side's previous one and where it does not.
constexpr int NO_LATE_MOVE_LIMIT = 1 << 20;
int LateMovePruningCount(int depth, bool improving);
// Whether a capture loses more by the exchange count than its depth allows
// near the leaves (quiet moves and promotions never do).
bool CaptureLosesTooMuch(Move move, int depth);
// Whether a node's static score beats the one of its side's previous node
// (earlier_eval NO_TABLE_EVAL: that node was in check, and counts as
// improving, so that nothing is pruned harder on its account).
bool ScoreImproves(int static_eval, int earlier_eval);
// Whether the node at `at_ply` of a line is "improving": line_evals holds
// the static score of each node of the line from the root (NO_TABLE_EVAL
// where its side was in check). A node in check never improves; one with
// no node of its own side two plies up always does.
bool NodeImproves(const int* line_evals, int at_ply);
// Whether the search must make a quiet move (castles included) to learn if
// it gives check: false only where it surely does not.
bool MightGiveCheck(Move move);
// The search's own moves and passed turns along its line, which note what
// was moved where for the countermoves below them, and the countermove
// context of the node reached. Taken back with TakeBack and
// TakeBackNullMove.
bool MakeLineMove(Move move);
bool MakeLineNullMove();
MoveContext LineContext();
// Whether a capture in the current position (its side to move not in
// check) beats `beta` by the ProbCut margin in the shallow searches that
// cut a node of `depth`; the score it proved in *score.
bool ProbCutRefutesHere(int depth, int beta, int* score);
// The capture search with the window (alpha, beta), as the main search's
// horizon runs it without its quiet checks.
int CaptureSearch(int alpha, int beta);
