/*
 * Plays one game by a loop in PlayGame: look for an end of the game, ask the engine to move for
 * its answer, check it for faults, play it on the referee's board, then charge the clock and weigh
 * the score. The referee calls take no board argument, so they work on one shared board, which
 * RefereeSetUp must set before the others are used. Every way out of the loop writes the end,
 * result and text into the record through EndGame. Arrays of two are indexed by colour, and ^ 1
 * gives the other side.
 */
#include "selfplay/game.h"

#include <cstdio>
#include <cstdlib>

#include "board/defs.h"
#include "selfplay/referee.h"
#include "selfplay/sanmove.h"

static constexpr int64_t UNCLOCKED_BOUND_MS = 10000;
static constexpr int MOVETIME_BOUND_FACTOR = 3;
// Nodes a millisecond that any engine worth testing searches.
static constexpr long long NODES_PER_BOUND_MS = 1000;
static constexpr int MILLIS_PER_SECOND = 1000;
static constexpr double CENTIPAWNS_PER_PAWN = 100.0;

// Indexed by GameEnd, so the words must stay in the order of the enum. END_KINDS has no entry and
// must not be looked up.
static const char* const END_WORDS[END_KINDS] = {
    "checkmate", "stalemate", "threefold", "fifty-moves", "dead-material", "ply-limit",
    "adjudicated-win", "adjudicated-draw", "time", "illegal", "crash", "hung"};

const char* EndWord(GameEnd end) { return END_WORDS[end]; }

const char* ResultText(GameResult result) {
  switch (result) {
    case RESULT_WHITE_WINS: return "1-0";
    case RESULT_BLACK_WINS: return "0-1";
    default: return "1/2-1/2";
  }
}

// Relies on the fault ends standing last in GameEnd; a new end without a winner has to go before
// END_TIME.
bool EndIsDecisive(GameEnd end) {
  return end == END_CHECKMATE || end == END_RESIGN_ADJUDICATED || end >= FIRST_FAULT_END;
}

// A movetime of 500 gives 10000 + 3 * 500 = 11500 ms; 5000000 nodes give 10000 + 5000 = 15000 ms.
int64_t UnclockedMoveBoundMs(const GameSettings& settings) {
  if (settings.mode == CLOCK_MOVETIME) return UNCLOCKED_BOUND_MS + MOVETIME_BOUND_FACTOR * settings.movetime_ms;
  return UNCLOCKED_BOUND_MS + settings.nodes / NODES_PER_BOUND_MS;
}

// Engine text in the game record: printable, and nothing that closes a PGN
// tag or comment.
static std::string Printable(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    char c = *p;
    bool plain = c >= ' ' && c <= '~' && c != '"' && c != '\\' && c != '{' && c != '}';
    out.push_back(plain ? c : '?');
  }
  return out;
}

// The sign is the mover's own, not turned to White's side. A value of 35 at depth 12 after 1234 ms
// gives "+0.35/12 1.234s", a mate value of -3 at depth 20 starts "-M3/20", and without a score the
// time stands alone.
static std::string ScoreComment(const MoveAnswer& answer) {
  char text[64];
  double seconds = static_cast<double>(answer.elapsed_ms) / MILLIS_PER_SECOND;
  const EngineScore& s = answer.score;
  if (!s.known) {
    std::snprintf(text, sizeof text, "%.3fs", seconds);
  } else if (s.mate) {
    std::snprintf(text, sizeof text, "%sM%d/%d %.3fs", s.value > 0 ? "+" : "-", std::abs(s.value), s.depth,
                  seconds);
  } else {
    std::snprintf(text, sizeof text, "%+.2f/%d %.3fs", s.value / CENTIPAWNS_PER_PAWN, s.depth, seconds);
  }
  return text;
}

// Runs of agreeing scores for the adjudication, counted in plies.
struct Adjudication {
  int winner;  // the colour both engines see winning, NO_COLOR for none
  int win_run;
  int draw_run;
};

// Folds in the score the mover gave; the game's end by agreement, or
// END_KINDS while it goes on.
static GameEnd Adjudicate(Adjudication* a, const EngineScore& score, int mover, int plies,
                          const GameSettings& settings) {
  // A move without a score breaks both runs, since agreement has to be unbroken.
  if (!score.known) {
    a->winner = NO_COLOR;
    a->win_run = a->draw_run = 0;
    return END_KINDS;
  }
  int cp = ScoreCentipawns(score);
  // Scores come from the mover's side; turned to White's, those of both engines can be compared.
  int white_cp = mover == WHITE ? cp : -cp;
  if (settings.resign_moves > 0) {
    int winner = white_cp >= settings.resign_cp ? WHITE : white_cp <= -settings.resign_cp ? BLACK : NO_COLOR;
    // The run grows while the same colour stays ahead, and a change of colour starts it again at
    // 1. With resign_moves 3 it must reach 6 plies, three scores from each engine.
    a->win_run = winner == NO_COLOR ? 0 : winner == a->winner ? a->win_run + 1 : 1;
    a->winner = winner;
    if (a->win_run >= 2 * settings.resign_moves) return END_RESIGN_ADJUDICATED;
  }
  if (settings.draw_moves > 0) {
    // With draw_after_ply 40, ply 41 is the first that can count.
    bool level = plies > settings.draw_after_ply && std::abs(white_cp) <= settings.draw_cp;
    a->draw_run = level ? a->draw_run + 1 : 0;
    if (a->draw_run >= 2 * settings.draw_moves) return END_DRAW_ADJUDICATED;
  }
  return END_KINDS;
}

static GameResult WinFor(int color) { return color == WHITE ? RESULT_WHITE_WINS : RESULT_BLACK_WINS; }

static void EndGame(GameRecord* record, GameEnd end, GameResult result, const std::string& text) {
  record->end = end;
  record->result = result;
  record->end_text = text;
}

static void LoseByFault(GameRecord* record, GameEnd end, int loser, const std::string& text) {
  EndGame(record, end, WinFor(loser ^ 1), text);
}

static const char* Name(const EngineSlot* slot) { return slot->config.name.c_str(); }

// `mover` is the side about to move, so on checkmate it is the side that lost.
static bool EndByRules(GameRecord* record, int mover) {
  switch (RuleEndOfGame()) {
    case RULE_CHECKMATE:
      EndGame(record, END_CHECKMATE, WinFor(mover ^ 1), mover == WHITE ? "Black mates" : "White mates");
      return true;
    case RULE_STALEMATE: EndGame(record, END_STALEMATE, RESULT_DRAW, "stalemate"); return true;
    case RULE_THREEFOLD: EndGame(record, END_THREEFOLD, RESULT_DRAW, "threefold repetition"); return true;
    case RULE_FIFTY_MOVES: EndGame(record, END_FIFTY_MOVES, RESULT_DRAW, "fifty-move rule"); return true;
    case RULE_DEAD_MATERIAL: EndGame(record, END_DEAD_MATERIAL, RESULT_DRAW, "dead material"); return true;
    default: return false;
  }
}

static std::string GoLine(const GameSettings& settings, const int64_t clock[2]) {
  if (settings.mode == CLOCK_NODES) return "go nodes " + std::to_string(settings.nodes);
  if (settings.mode == CLOCK_MOVETIME) return "go movetime " + std::to_string(settings.movetime_ms);
  // An engine is never told it has no time at all.
  auto shown = [](int64_t t) { return std::to_string(t < 1 ? 1 : t); };
  std::string inc = std::to_string(settings.increment_ms);
  return "go wtime " + shown(clock[WHITE]) + " btime " + shown(clock[BLACK]) + " winc " + inc + " binc " + inc;
}

// The fault in an answer, if any: the game's end is written and true
// returned. `move` is the legal move otherwise.
static bool Faulted(GameRecord* record, const EngineSlot* slot, int mover, const MoveAnswer& answer,
                    int64_t time_left, const GameSettings& settings, Move* move) {
  std::string name = Name(slot);
  // A closed or hung engine is dealt with first, as it gave no move to look at.
  switch (answer.status) {
    case ANSWER_CLOSED: {
      const std::string& how = slot->process.exit_text;
      LoseByFault(record, END_CRASH, mover, name + " crashed" + (how.empty() ? "" : " (" + how + ")"));
      return true;
    }
    case ANSWER_HUNG:
      LoseByFault(record, END_HUNG, mover, name + " did not answer and was killed");
      return true;
    default: break;
  }
  bool clocked = settings.mode == CLOCK_TIME;
  // Time is judged before legality, so a late answer loses even with a good move. With 500 ms left
  // and a margin of 50, 550 ms still passes and 551 loses.
  if (answer.status == ANSWER_LATE || (clocked && answer.elapsed_ms > time_left + settings.margin_ms)) {
    std::string how = clocked ? "took " + std::to_string(answer.elapsed_ms) + " ms with " +
                                    std::to_string(time_left) + " ms left"
                              : "ran past the bound of " + std::to_string(UnclockedMoveBoundMs(settings)) + " ms";
    LoseByFault(record, END_TIME, mover, name + " loses on time (" + how + ")");
    return true;
  }
  *move = FindLegalMove(answer.move);
  // An id of 0 means that no legal move matches the engine's word.
  if (move->id != 0) return false;
  std::string word = Printable(answer.move);
  if (word.empty() || word == "(none)")
    LoseByFault(record, END_ILLEGAL, mover,
                name + " answered bestmove " + (word.empty() ? "without a move" : word) + " with legal moves on the board");
  else
    LoseByFault(record, END_ILLEGAL, mover, name + " played an illegal move: " + word);
  return true;
}

// Opens both engines for the game; a failure loses it for that engine.
static bool BothReady(GameRecord* record, EngineSlot* engines[2]) {
  // White is made ready first, and the first failure ends the game, so when both would fail White
  // loses it.
  for (int color = WHITE; color <= BLACK; ++color) {
    SessionStatus s = PrepareNewGame(engines[color]);
    if (s == SESSION_OK) continue;
    std::string name = Name(engines[color]);
    if (s == SESSION_CLOSED)
      LoseByFault(record, END_CRASH, color, name + " ended before the game");
    else if (s == SESSION_UNKNOWN_OPTION)
      LoseByFault(record, END_CRASH, color, name + " " + UnknownOptionText(*engines[color]) + " any more");
    else
      LoseByFault(record, END_HUNG, color, name + " did not get ready for the game and was killed");
    return false;
  }
  return true;
}

GameRecord PlayGame(EngineSlot* white, EngineSlot* black, const std::string& fen, const GameSettings& settings) {
  GameRecord record;
  record.fen = fen;
  record.chess960 = Chess960Games();
  // Fills in the end and result, which have no defaults; every later way out of this function
  // overwrites them.
  EndGame(&record, END_PLY_LIMIT, RESULT_DRAW, "");
  if (const char* problem = RefereeSetUp(fen)) {
    std::fprintf(stderr, "varnholt_selfplay: the opening %s is refused: %s\n", fen.c_str(), problem);
    std::exit(2);
  }
  record.start_move_number = StartMoveNumber();
  record.start_side = StartSide();
  EngineSlot* engines[2] = {white, black};
  // The start number and side are already in the record here, so a game lost before its first move
  // has them too.
  if (!BothReady(&record, engines)) return record;

  std::string position = fen.empty() ? "position startpos moves" : "position fen " + fen + " moves";
  int64_t clock[2] = {settings.base_ms, settings.base_ms};
  Adjudication adjudication{NO_COLOR, 0, 0};
  GameEnd agreed = END_KINDS;
  for (int mover = record.start_side;; mover ^= 1) {
    // The rules come before the agreement found after the last move: a mate on the board is
    // recorded as checkmate even if that move also completed an adjudication run.
    if (EndByRules(&record, mover)) break;
    if (agreed == END_RESIGN_ADJUDICATED) {
      EndGame(&record, agreed, WinFor(adjudication.winner), "adjudicated: both engines' scores agree");
      break;
    }
    if (agreed == END_DRAW_ADJUDICATED) {
      EndGame(&record, agreed, RESULT_DRAW, "adjudicated: both engines' scores are level");
      break;
    }
    if (PliesPlayed() >= settings.max_plies) {
      EndGame(&record, END_PLY_LIMIT, RESULT_DRAW, "ply limit " + std::to_string(settings.max_plies));
      break;
    }
    bool clocked = settings.mode == CLOCK_TIME;
    // In clock mode the engine is waited for as long as Faulted would accept, the time left plus
    // the margin.
    MoveRequest request{position, GoLine(settings, clock),
                        clocked ? clock[mover] + settings.margin_ms : UnclockedMoveBoundMs(settings),
                        settings.latency_ms};
    MoveAnswer answer = AskForMove(engines[mover], request);
    Move move = NO_MOVE;
    if (Faulted(&record, engines[mover], mover, answer, clock[mover], settings, &move)) break;

    // SAN depends on the position the move is played from, so it is made before RefereePlay
    // changes the board.
    record.moves.push_back(PlayedMove{SanText(move), ScoreComment(answer)});
    if (!RefereePlay(move)) {
      EndGame(&record, END_PLY_LIMIT, RESULT_DRAW, "the board has no room for more moves");
      break;
    }
    // The line grows by one move each ply, so an engine restarted for a later request would need
    // nothing but this line to know the game.
    position += " ";
    position += answer.move;
    if (clocked) {
      clock[mover] -= answer.elapsed_ms;
      // Time used out of the margin is not taken from the increment: 1000 ms left, 1030 used and
      // an increment of 100 leave 100, not 70.
      if (clock[mover] < 0) clock[mover] = 0;
      clock[mover] += settings.increment_ms;
    }
    // The move is on the board by now, so PliesPlayed counts it. The verdict is acted on at the
    // top of the next round.
    agreed = Adjudicate(&adjudication, answer.score, mover, PliesPlayed(), settings);
  }
  return record;
}
