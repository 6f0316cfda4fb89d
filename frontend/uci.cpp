#include "frontend/uci.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/attack.h"
#include "board/board.h"
#include "board/fencheck.h"
#include "board/makemove.h"
#include "board/notation.h"
#include "board/perft.h"
#include "book/book.h"
#include "frontend/config.h"
#include "frontend/timecontrol.h"
#include "eval/nnue.h"
#include "frontend/ucioptions.h"
#include "platform/text.h"
#include "platform/uciinput.h"
#include "search/newgame.h"
#include "search/tsearch.h"
#include "search/driver.h"
#include "search/rootmoves.h"
#include "search/search.h"
#include "search/strength.h"

static constexpr int WORD_SIZE = 32;
// Limits of a "go" that gives none: the search deepens until "stop".
static constexpr int UNBOUNDED_DEPTH = 10000;
static constexpr int UNBOUNDED_TIME_MS = INT_MAX;
// A game set up by "position" keeps room on the undo stack for a search.
static constexpr int MAX_GAME_HPLY = UNDO_STACK_SIZE - MAX_PLY;
static constexpr int MOVE_TEXT_LENGTH = 4;
static constexpr int PROMOTION_TEXT_LENGTH = 5;

// The last "position" line that was set up whole; empty for the initial
// position. A line that fails is undone by setting this one up again.
static char position_line[UCI_LINE_SIZE];

static void Reply(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}


// Copies the next word (cut to WORD_SIZE - 1 characters) and returns the
// text after it; the word is empty at the end of the line.
static const char* NextWord(const char* p, char* word) {
  while (IsBlank(*p)) ++p;
  int length = 0;
  for (; *p != 0 && !IsBlank(*p); ++p)
    if (length < WORD_SIZE - 1) word[length++] = *p;
  word[length] = 0;
  return p;
}

static bool Is(const char* word, const char* command) { return std::strcmp(word, command) == 0; }

static void Handshake() {
  std::printf("id name Varnholt %s\n", VERSION_TEXT);
  std::printf("id author the Varnholt developers\n");
  PrintUciOptions();
  Reply("uciok\n");
}

// Makes one move given as UCI writes it; 0 when it is no legal move here.
static int PlayMoveText(const char* word) {
  size_t length = std::strlen(word);
  bool promotion = length == PROMOTION_TEXT_LENGTH;
  if (length != MOVE_TEXT_LENGTH && !promotion) return 0;
  if (promotion && std::strchr("nbrq", word[MOVE_TEXT_LENGTH]) == nullptr) return 0;
  if (hply >= MAX_GAME_HPLY) return 0;
  Move move = MatchMoveText(word);
  if (move.id == 0 || promotion != ((move.bits & MOVE_PROMOTION) != 0)) return 0;
  if (!MakeMove(move)) return 0;
  ply = 0;
  return 1;
}

static void Complain(bool report, const char* format, const char* detail) {
  if (!report) return;
  std::printf("info string ");
  std::printf(format, detail);
  Reply("; the position is unchanged\n");
}

// Copies the FEN fields of a "position fen" line, the text up to the word
// "moves" or the end, and returns the text after them.
static const char* CopyFenFields(const char* p, char* fen) {
  char word[WORD_SIZE];
  while (IsBlank(*p)) ++p;
  const char* start = p;
  const char* end = p;
  for (;;) {
    const char* next = NextWord(end, word);
    if (word[0] == 0 || Is(word, "moves")) break;
    end = next;
  }
  size_t length = static_cast<size_t>(end - start);
  std::memcpy(fen, start, length);
  fen[length] = 0;
  return end;
}

// Sets up "position startpos | fen <fields> [moves ...]" (the text after the
// command word). Returns 0, after a report when asked, when the line is
// broken; the position may then be half set up.
static int SetUpPosition(const char* p, bool report) {
  char word[WORD_SIZE];
  p = NextWord(p, word);
  if (Is(word, "startpos")) {
    NewGame(0);
  } else if (Is(word, "fen")) {
    static char fen[UCI_LINE_SIZE];
    p = CopyFenFields(p, fen);
    const char* problem = FenProblem(fen);
    if (problem != nullptr) {
      Complain(report, "bad FEN: %s", problem);
      return 0;
    }
    SetUpFEN(fen, 0);
    if (InCheck(xside)) {
      Complain(report, "bad FEN: %s", "the side not to move is in check");
      return 0;
    }
  } else {
    Complain(report, "position needs startpos or fen, not '%s'", word);
    return 0;
  }
  p = NextWord(p, word);
  if (word[0] == 0) return 1;
  if (!Is(word, "moves")) {
    Complain(report, "position expects moves, not '%s'", word);
    return 0;
  }
  for (p = NextWord(p, word); word[0] != 0; p = NextWord(p, word)) {
    if (!PlayMoveText(word)) {
      Complain(report, "illegal move %s", word);
      return 0;
    }
  }
  return 1;
}

static void PositionCommand(const char* rest) {
  if (SetUpPosition(rest, true)) {
    std::snprintf(position_line, sizeof position_line, "%s", rest);
    return;
  }
  if (position_line[0] == 0 || !SetUpPosition(position_line, false)) NewGame(0);
}

// A "go" keyword that did not come; any number that came counts, so that a
// clock already run below zero is still a clock.
constexpr long long NOT_GIVEN = LLONG_MIN;
// What a number beyond the parser's range is read as: its end of the range
// (the lower end one above NOT_GIVEN). Each limit then holds it to what it
// takes, as it does a large number in range.
constexpr long long LARGEST_NUMBER = LLONG_MAX;
constexpr long long SMALLEST_NUMBER = LLONG_MIN + 1;

struct GoRequest {
  long long clock_ms[2] = {NOT_GIVEN, NOT_GIVEN};
  long long increment_ms[2] = {0, 0};
  long long moves_to_go = 0;
  long long move_time_ms = NOT_GIVEN;
  long long depth = NOT_GIVEN;
  long long nodes = NOT_GIVEN;
  long long perft = NOT_GIVEN;
  long long mate = NOT_GIVEN;
  bool infinite = false;
  bool ponder = false;
  bool restricted = false;  // "searchmoves" came
};

static bool IsGoKeyword(const char* word) {
  static const char* const KEYWORDS[] = {"wtime", "btime", "winc",  "binc",     "movestogo", "movetime", "depth",
                                         "nodes", "perft", "mate", "infinite", "ponder",    "searchmoves"};
  for (const char* keyword : KEYWORDS)
    if (Is(word, keyword)) return true;
  return false;
}

static void ReportGoNumber(const char* keyword, const char* word) {
  std::printf("info string go: %s %s is no whole number; ignored\n", keyword, word);
  std::fflush(stdout);
}

// `word` is the keyword that came in the number's place, or empty.
static void ReportGoNoNumber(const char* keyword, const char* word) {
  std::printf("info string go: %s needs a number%s%s; ignored\n", keyword, word[0] != 0 ? ", not " : "", word);
  std::fflush(stdout);
}

static void ReportGoRange(const char* keyword, const char* word, long long read_as) {
  std::printf("info string go: %s %s is out of range; read as %lld\n", keyword, word, read_as);
  std::fflush(stdout);
}

// The number after a "go" keyword. A GUI waits for the "bestmove" of every
// "go", so the search runs whatever the numbers: one that cannot be read is
// reported and its keyword counts as not given, one beyond the range is
// reported and held at its end. A keyword in the number's place is left to
// be read as itself.
static const char* ReadNumber(const char* p, const char* keyword, long long* value) {
  char word[WORD_SIZE];
  const char* next = NextWord(p, word);
  if (word[0] == 0 || IsGoKeyword(word)) {
    ReportGoNoNumber(keyword, word);
    return p;
  }
  // Read from the line, not the copy: a word longer than the copy is judged
  // whole.
  while (IsBlank(*p)) ++p;
  char* end = nullptr;
  errno = 0;
  long long number = std::strtoll(p, &end, 10);
  if (end == p || end != next) {
    ReportGoNumber(keyword, word);
  } else if (errno == ERANGE) {
    *value = number > 0 ? LARGEST_NUMBER : SMALLEST_NUMBER;
    ReportGoRange(keyword, word, *value);
  } else {
    *value = number == NOT_GIVEN ? SMALLEST_NUMBER : number;
  }
  return next;
}

// The moves after "searchmoves", up to the next keyword; those that are no
// legal move here are passed over.
static const char* ReadSearchMoves(const char* p, GoRequest* go) {
  char word[WORD_SIZE];
  go->restricted = true;
  for (const char* next = NextWord(p, word); word[0] != 0 && !IsGoKeyword(word); next = NextWord(p, word)) {
    p = next;
    Move move = MatchMoveText(word);
    size_t length = (move.bits & MOVE_PROMOTION) ? PROMOTION_TEXT_LENGTH : MOVE_TEXT_LENGTH;
    if (move.id != 0 && std::strlen(word) == length && IsGeneratedLegalMove(move))
      AllowRootMove(move);
  }
  return p;
}

static GoRequest ReadGo(const char* p) {
  GoRequest go;
  ClearRootMoves();
  char word[WORD_SIZE];
  for (p = NextWord(p, word); word[0] != 0; p = NextWord(p, word)) {
    if (Is(word, "wtime")) p = ReadNumber(p, "wtime", &go.clock_ms[WHITE]);
    else if (Is(word, "btime")) p = ReadNumber(p, "btime", &go.clock_ms[BLACK]);
    else if (Is(word, "winc")) p = ReadNumber(p, "winc", &go.increment_ms[WHITE]);
    else if (Is(word, "binc")) p = ReadNumber(p, "binc", &go.increment_ms[BLACK]);
    else if (Is(word, "movestogo")) p = ReadNumber(p, "movestogo", &go.moves_to_go);
    else if (Is(word, "movetime")) p = ReadNumber(p, "movetime", &go.move_time_ms);
    else if (Is(word, "depth")) p = ReadNumber(p, "depth", &go.depth);
    else if (Is(word, "nodes")) p = ReadNumber(p, "nodes", &go.nodes);
    else if (Is(word, "perft")) p = ReadNumber(p, "perft", &go.perft);
    else if (Is(word, "mate")) p = ReadNumber(p, "mate", &go.mate);
    else if (Is(word, "infinite")) go.infinite = true;
    else if (Is(word, "ponder")) go.ponder = true;
    else if (Is(word, "searchmoves")) p = ReadSearchMoves(p, &go);
    // Other words are ignored.
  }
  return go;
}

static int ClampToInt(long long value, int low, int high) {
  return value < low ? low : value > high ? high : static_cast<int>(value);
}

static void SetSearchLimits(const GoRequest& go) {
  max_depth = UNBOUNDED_DEPTH;
  time_limit_ms = UNBOUNDED_TIME_MS;
  time_target_ms = 0;
  if (go.clock_ms[side] != NOT_GIVEN && !go.infinite)
    SetClockLimits(ClampToInt(go.clock_ms[side], 0, INT_MAX), ClampToInt(go.increment_ms[side], 0, INT_MAX),
                   ClampToInt(go.moves_to_go, 0, INT_MAX));
  // A time per move is exact: the whole of it, not an aim within a clock.
  if (go.move_time_ms != NOT_GIVEN && !go.infinite) {
    time_limit_ms = ClampToInt(go.move_time_ms, 0, INT_MAX);
    time_target_ms = 0;
  }
  // Depth 0 would search nothing and leave no move to play.
  if (go.depth != NOT_GIVEN) max_depth = ClampToInt(go.depth, 1, UNBOUNDED_DEPTH);
  if (go.mate != NOT_GIVEN && go.mate > 0) {
    // Both searches see every mate of their depth: the tournament search
    // prunes nothing while it looks for a mate.
    int mate_depth = 2 * ClampToInt(go.mate, 1, MAX_PLY);
    if (mate_depth < max_depth) max_depth = mate_depth;
  }
}

static void PerftCommand(long long depth) {
  int plies = ClampToInt(depth, 0, INT_MAX);
  if (search_depth_ceiling > 0 && plies > search_depth_ceiling) plies = search_depth_ceiling;
  PerftRoot(plies);
  std::fflush(stdout);
}

// The reply the engine expects to `best`: the next move of the line, or
// the table's move for the position after it; NO_MOVE when there is none
// that is legal there.
static Move PonderMove(Move best) {
  Move reply = NO_MOVE;
  if (pv_length[0] >= 2 && pv[0][0].id == best.id) reply = pv[0][1];
  if (!MakeMove(best)) return NO_MOVE;
  if (reply.id == 0 && search_mode == SEARCH_TOURNAMENT) {
    ply = 0;
    reply = TournamentTableMove();
  }
  if (reply.id != 0 && !IsGeneratedLegalMove(reply)) reply = NO_MOVE;
  ply = 1;
  TakeBack();
  ply = 0;
  return reply;
}

static void PrintBestMove() {
  Move best = pv[0][0];
  if (best.id == 0) {
    Reply("bestmove 0000\n");
    return;
  }
  Move reply = PonderMove(best);
  std::printf("bestmove %s", MoveToText(best));
  if (reply.id != 0) std::printf(" ponder %s", MoveToText(reply));
  Reply("\n");
}

// The lines that cannot wait for a search's end; every other line waits for
// it, and the end of the input is a "quit" that cannot come any more.
static const InputPollRule SEARCH_POLL_RULE_LIST[] = {{"isready", POLL_REPLY, "readyok\n"},
                                                      {"ponderhit", POLL_PONDERHIT, nullptr},
                                                      {"stop", POLL_STOP, nullptr},
                                                      {"quit", POLL_QUIT, nullptr}};
static const InputPollRules SEARCH_POLL_RULES = {
    SEARCH_POLL_RULE_LIST, sizeof SEARCH_POLL_RULE_LIST / sizeof SEARCH_POLL_RULE_LIST[0], POLL_KEEP, POLL_QUIT};

// An analysis ("go infinite") looks at the position itself, not the book.
// An analysis, and a search that still ponders, answers only when told to.
static void Search(const GoRequest& go) {
  SearchRequest request;
  request.output_mode = OUTPUT_UCI;
  request.analysis = go.infinite;
  request.wait_for_stop = go.infinite;
  request.pondering = go.ponder && !go.infinite;
  request.report_root_moves = true;
  request.input_polling = &SEARCH_POLL_RULES;
  if (go.nodes != NOT_GIVEN) request.node_limit = go.nodes > 0 ? go.nodes : 1;
  if (go.mate != NOT_GIVEN && go.mate > 0) request.mate_moves = ClampToInt(go.mate, 1, MAX_PLY);
  SearchFor(request);
  ClearRootMoves();
  PrintBestMove();
}

static void GoCommand(const char* rest) {
  GoRequest go = ReadGo(rest);
  if (go.perft != NOT_GIVEN) {
    ClearRootMoves();
    PerftCommand(go.perft);
    return;
  }
  if (go.restricted && (!root_filter_on || CountRootMoves() == 0)) {
    ClearRootMoves();
    Reply("info string searchmoves names no legal move: all moves are searched\n");
  }
  SetSearchLimits(go);
  Search(go);
}

// Runs one line; returns 0 when it ends the session. Unknown words before a
// command are passed over, and a line with no command is ignored.
static int RunLine(const char* line) {
  char word[WORD_SIZE];
  for (const char* p = NextWord(line, word); word[0] != 0; p = NextWord(p, word)) {
    if (Is(word, "quit")) return 0;
    if (Is(word, "uci")) {
      Handshake();
    } else if (Is(word, "isready")) {
      Reply("readyok\n");
    } else if (Is(word, "setoption")) {
      SetUciOption(p);
    } else if (Is(word, "ucinewgame")) {
      NewGame(1);
      position_line[0] = 0;
    } else if (Is(word, "position")) {
      PositionCommand(p);
    } else if (Is(word, "go")) {
      GoCommand(p);
      if (UciQuitRequested()) return 0;
    } else if (Is(word, "stop") || Is(word, "ponderhit") || Is(word, "debug") || Is(word, "register")) {
      // No search runs: nothing to stop; no debug output and no registration.
    } else {
      continue;
    }
    return 1;
  }
  return 1;
}

// Which evaluation the tournament search judges by, beside the INI file
// and the book, so that a user sees which net plays.
static void ReportEvaluation() {
  if (search_mode == SEARCH_CLASSIC) {
    Reply("info string evaluation: the classical search's own\n");
  } else if (tournament_eval == EVAL_NNUE) {
    std::printf("info string evaluation nnue, %s\n", NetDescription());
    std::fflush(stdout);
  } else {
    Reply(tournament_eval == EVAL_TAPERED ? "info string evaluation tapered\n" : "info string evaluation classic\n");
  }
}

void UciLoop() {
  ResetUciInput();
  SizeTableForUci();
  NewGame(1);
  position_line[0] = 0;
  book_quiet = 1;
  // A GUI or a testing framework that starts the bare program gets the
  // engine at its strongest, the net; an INI file keeps what it chose.
  if (!IniFileFound()) {
    search_mode = SEARCH_TOURNAMENT;
    full_strength_eval = EVAL_NNUE;
    SettleLevelEvaluation();
  }
  // Ends the console's prompt line, so that the handshake starts a line.
  std::printf("\n");
  Handshake();
  ReportDataFiles("info string ");
  ReportEvaluation();
  static char line[UCI_LINE_SIZE];
  for (;;) {
    int read = ReadUciLine(line);
    if (read == UCI_INPUT_END) return;
    if (read == UCI_LINE_TOO_LONG) {
      std::printf("info string a line longer than %d characters was ignored\n", UCI_LINE_SIZE - 1);
      std::fflush(stdout);
      continue;
    }
    if (!RunLine(line)) return;
  }
}
