#include "selfplay/makeopenings.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <set>

#include "board/attack.h"
#include "board/board.h"
#include "board/notation.h"
#include "selfplay/referee.h"
#include "selfplay/seeded.h"

// A depth-limited search that takes longer than this is taken for hung.
static constexpr int64_t JUDGE_BOUND_MS = 120000;
// Random lines tried per position wanted before the making gives up.
static constexpr int TRIES_PER_POSITION = 100;
static constexpr int PROGRESS_EVERY = 100;

// Plays `plies` random legal moves from the start position; false when the
// game ends on the way.
static bool PlayRandomLine(uint64_t* state, int plies) {
  RefereeSetUp("");
  for (int i = 0; i < plies; ++i) {
    const std::vector<Move>& moves = LegalMoves();
    if (!RefereePlay(moves[SeededBelow(state, static_cast<int>(moves.size()))])) return false;
    if (RuleEndOfGame() != RULE_NONE) return false;
  }
  return !InCheck(side);
}

// The placement, side, rights and en-passant square: positions that differ
// only in their counters are the same opening.
static std::string PositionKey(const std::string& fen) {
  size_t cut = fen.size();
  for (int blanks = 0, i = 0; i < static_cast<int>(fen.size()); ++i)
    if (fen[i] == ' ' && ++blanks == 4) {
      cut = static_cast<size_t>(i);
      break;
    }
  return fen.substr(0, cut);
}

// The judge's score of `fen`; false when the engine failed (it is then
// stopped, and opened again for the next position).
static bool JudgeScore(EngineSlot* judge, const std::string& fen, int depth, EngineScore* score) {
  if (PrepareNewGame(judge) != SESSION_OK) return false;
  MoveRequest request{"position fen " + fen, "go depth " + std::to_string(depth), JUDGE_BOUND_MS, 0};
  MoveAnswer answer = AskForMove(judge, request);
  *score = answer.score;
  return answer.status == ANSWER_MOVE;
}

int MakeOpenings(const OpeningMaking& m) {
  signal(SIGPIPE, SIG_IGN);
  RefereeInit();
  EngineSlot judge;
  judge.config = m.judge;
  std::string problem = StartProblem(m.judge, "--dir");
  SessionStatus s = problem.empty() ? OpenEngine(&judge) : SESSION_CLOSED;
  if (s != SESSION_OK) {
    if (problem.empty())
      problem = s == SESSION_UNKNOWN_OPTION ? UnknownOptionText(judge) : "did not complete the UCI handshake";
    else
      problem.insert(0, "cannot be started: ");
    std::fprintf(stderr, "varnholt_selfplay: the judge (%s) %s\n", m.judge.command.c_str(), problem.c_str());
    return 2;
  }
  std::FILE* out = std::fopen(m.out_path.c_str(), "w");
  if (out == nullptr) {
    std::fprintf(stderr, "varnholt_selfplay: cannot write %s\n", m.out_path.c_str());
    CloseEngine(&judge);
    return 2;
  }
  std::fprintf(out, "# %d positions from random lines of %d to %d plies, level within %d cp at depth %d (%s), seed %llu\n",
               m.count, m.min_plies, m.max_plies, m.bound_cp, m.depth, judge.id_name,
               static_cast<unsigned long long>(m.seed));
  uint64_t state = m.seed;
  std::set<std::string> seen;
  int kept = 0;
  long long tries = 0;
  long long limit = static_cast<long long>(m.count) * TRIES_PER_POSITION;
  int failures = 0;
  while (kept < m.count && tries < limit) {
    ++tries;
    int plies = m.min_plies + SeededBelow(&state, m.max_plies - m.min_plies + 1);
    if (!PlayRandomLine(&state, plies)) continue;
    std::string fen = RefereeFen();
    if (!seen.insert(PositionKey(fen)).second) continue;
    EngineScore score;
    if (!JudgeScore(&judge, fen, m.depth, &score)) {
      ++failures;
      continue;
    }
    if (!score.known || score.mate || std::abs(score.value) > m.bound_cp) continue;
    std::fprintf(out, "%s\n", fen.c_str());
    if (++kept % PROGRESS_EVERY == 0) std::fprintf(stderr, "%d of %d positions, %lld lines tried\n", kept, m.count, tries);
  }
  CloseEngine(&judge);
  std::fclose(out);
  std::fprintf(stderr, "%d positions written to %s from %lld random lines (%d judge failures)\n", kept,
               m.out_path.c_str(), tries, failures);
  return kept == m.count ? 0 : 1;
}
