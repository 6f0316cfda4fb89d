/*
 * Keeps killers, countermoves and square history in the calling thread's this_thread, so updating
 * them takes no lock. RewardQuietMove feeds all three after a refutation, and the getters read
 * them back. The threads share only the clearings counter: ClearMoveHistory raises it, and
 * AgeMoveHistory compares it with the thread's own generation to notice a clearing made elsewhere.
 */
#include "search/history.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "search/searchthread.h"

static constexpr int BONUS_PER_DEPTH_SQUARED = 16;
static constexpr int BONUS_PER_DEPTH = 32;
static constexpr int BONUS_LIMIT = 1200;

// Each clearing by the calling thread, counted, so that the helpers, which
// keep their own history, follow it.
static std::atomic<unsigned> clearings;

void ClearMoveHistory() {
  MoveHistory& history = this_thread.history;
  std::memset(&history, 0, sizeof history);
  // fetch_add returns the count before the addition, so adding one records this very clearing as
  // already followed.
  this_thread.history_generation = clearings.fetch_add(1, std::memory_order_relaxed) + 1;
}

void AgeMoveHistory() {
  MoveHistory& history = this_thread.history;
  unsigned generation = clearings.load(std::memory_order_relaxed);
  if (this_thread.history_generation != generation) {
    std::memset(&history, 0, sizeof history);
    this_thread.history_generation = generation;
  }
  std::memset(history.killers, 0, sizeof history.killers);
  for (auto& colour : history.by_squares)
    for (int16_t& entry : colour) entry = static_cast<int16_t>(entry / 2);
}

void RecordKiller(int at_ply, Move move) {
  MoveHistory& history = this_thread.history;
  // Skipping a repeat of the first killer keeps both slots from holding the same move.
  if (history.killers[at_ply][0].id != move.id) {
    history.killers[at_ply][1] = history.killers[at_ply][0];
    history.killers[at_ply][0] = move;
  }
}

Move KillerMove(int at_ply, int slot) { return this_thread.history.killers[at_ply][slot]; }

Move CounterMove(const MoveContext& context) {
  return context.previous == NO_PIECE_TO ? NO_MOVE : this_thread.history.countermove[context.previous];
}

int QuietMoveScore(const MoveContext& context, Move move) {
  return this_thread.history.by_squares[context.side][move.from * SQUARE_COUNT + move.to];
}

// Moves the entry toward +-HISTORY_MAX by the bonus, less as it nears it.
static inline void Nudge(int16_t& entry, int bonus) {
  // Entry 8192 with bonus 1200 is pulled back by 600, giving 8792; at 16384 the pull cancels the
  // bonus, so the sum fits int16_t.
  entry = static_cast<int16_t>(entry + bonus - entry * std::abs(bonus) / HISTORY_MAX);
}

static void NudgeQuiet(const MoveContext& context, Move move, int bonus) {
  Nudge(this_thread.history.by_squares[context.side][move.from * SQUARE_COUNT + move.to], bonus);
}

void RewardQuietMove(const MoveContext& context, int at_ply, int depth, Move move, const Move* tried,
                     int tried_count) {
  RecordKiller(at_ply, move);
  if (context.previous != NO_PIECE_TO) this_thread.history.countermove[context.previous] = move;
  int bonus = BONUS_PER_DEPTH_SQUARED * depth * depth + BONUS_PER_DEPTH * depth;
  // The cap holds from depth 8, where 1024 + 256 = 1280 becomes 1200; depth 7 gives 1008.
  if (bonus > BONUS_LIMIT) bonus = BONUS_LIMIT;
  NudgeQuiet(context, move, bonus);
  for (int i = 0; i < tried_count; ++i) NudgeQuiet(context, tried[i], -bonus);
}
