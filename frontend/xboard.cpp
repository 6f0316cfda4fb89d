#include "frontend/xboard.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "board/attack.h"
#include "board/board.h"
#include "board/chess960.h"
#include "board/fencheck.h"
#include "board/keys.h"
#include "board/makemove.h"
#include "board/notation.h"
#include "board/pieceset.h"
#include "book/book.h"
#include "frontend/config.h"
#include "frontend/timecontrol.h"
#include "platform/uciinput.h"
#include "search/driver.h"
#include "search/newgame.h"
#include "search/search.h"
#include "search/strength.h"
#include "search/threads.h"
#include "search/ttable.h"

const char* const XBOARD_FAILURE_PHRASES[XBOARD_FAILURE_PHRASE_COUNT] = {"not found", "No such file",
                                                                         "Permission denied", "can't alloc"};

static constexpr int TOLD_PREFIX = 5;
// An analysis runs until the interface says otherwise.
static constexpr int ANALYSIS_DEPTH = 10000;
static constexpr int ANALYSIS_TIME_MS = INT_MAX;
static constexpr int RANKS = 8;
static constexpr int FILES = 8;

// The colour the engine plays, NO_COLOR for neither (force mode). The
// driver's own: the console's computer side is no concern of a run that
// xboard has taken over, which ends when the driver returns.
static int computer_side;

// Whether the interface wants the thinking lines ("post"/"nopost"); the
// classical search prints them whatever it is told.
static bool post_thinking;
static bool analyzing;
// The position changed, or a line interrupted the analysis: it starts again.
static bool analysis_due;
// Between "edit" and "."; the board being edited and the colour placed.
static bool editing;
static int edit_color;
static char edit_board[SQUARE_COUNT];

// A line is read whole, then handed out in pieces of XBOARD_LINE_SIZE - 1
// bytes, its line end counted, as a 256-byte line buffer takes a long line.
static char whole_line[UCI_LINE_SIZE + 1];
static int whole_length;
static int whole_taken;

static bool Is(const char* word, const char* command) { return std::strcmp(word, command) == 0; }

static void Reply(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

// Returns 0 once the input has ended. A line longer than the reader's
// buffer has been dropped by it, and is skipped here.
static int ReadXboardLine(char* line) {
  while (whole_taken >= whole_length) {
    int read = ReadUciLine(whole_line);
    if (read == UCI_INPUT_END) return 0;
    if (read == UCI_LINE_TOO_LONG) continue;
    whole_length = static_cast<int>(std::strlen(whole_line));
    whole_line[whole_length++] = '\n';
    whole_line[whole_length] = 0;
    whole_taken = 0;
  }
  int length = whole_length - whole_taken;
  if (length > XBOARD_LINE_SIZE - 1) length = XBOARD_LINE_SIZE - 1;
  std::memcpy(line, whole_line + whole_taken, static_cast<size_t>(length));
  line[length] = 0;
  whole_taken += length;
  return 1;
}

static bool PieceOfLinePending() { return whole_taken < whole_length; }

static int ThinkingOutput() {
  if (search_mode == SEARCH_TOURNAMENT && !post_thinking) return OUTPUT_SILENT;
  return OUTPUT_XBOARD;
}

// A finished game keeps its position until "new", so that what the
// interface sends next still refers to the board it shows.
static int GameOver() {
  if (!CheckGameEnd()) return 0;
  std::fflush(stdout);
  computer_side = NO_COLOR;
  return 1;
}

// While the engine thinks on its move, "?" asks for the move now and "quit"
// ends the program without one. A line that takes the move away (the game
// ended or left, force mode, moves taken back) ends the thinking at once as
// well, and the move found is dropped: the interface wants a prompt answer,
// and a move sent after that line would land on a board it no longer
// shows. Other lines wait for the move. The end of the input lets the move be made first, as the
// lines before it asked.
static const InputPollRule THINKING_POLL_RULE_LIST[] = {
    {"?", POLL_STOP, nullptr},
    {"quit", POLL_QUIT, nullptr},
    {"force", POLL_STOP_AND_KEEP, nullptr},
    {"result", POLL_STOP_AND_KEEP, nullptr},
    {"new", POLL_STOP_AND_KEEP, nullptr},
    {"undo", POLL_STOP_AND_KEEP, nullptr},
    {"remove", POLL_STOP_AND_KEEP, nullptr}};
static const InputPollRules THINKING_POLL_RULES = {
    THINKING_POLL_RULE_LIST, sizeof THINKING_POLL_RULE_LIST / sizeof THINKING_POLL_RULE_LIST[0], POLL_KEEP,
    POLL_KEEP};

// During an analysis "." asks for a status line, which the engine does not
// give: the interface soon stops asking, and the analysis goes on as if the
// line had not come rather than start again. Any other line ends it, and
// the loop runs the line.
static const InputPollRule ANALYSIS_POLL_RULE_LIST[] = {{".", POLL_DROP, nullptr}};
static const InputPollRules ANALYSIS_POLL_RULES = {
    ANALYSIS_POLL_RULE_LIST, sizeof ANALYSIS_POLL_RULE_LIST / sizeof ANALYSIS_POLL_RULE_LIST[0],
    POLL_STOP_AND_KEEP, POLL_STOP};

// Thinks on the engine's move. Lines that were already waiting when it began
// came before the move was asked for in a script, and run after it in order.
static void Think() {
  SearchRequest request;
  request.output_mode = ThinkingOutput();
  request.input_polling = &THINKING_POLL_RULES;
  request.keep_waiting_lines = true;
  SearchFor(request);
}

// Returns false when a line ended the thinking without a move: the loop
// must run that line before the engine's turn can come again.
static bool EngineTurn() {
  if (GameOver()) return true;
  ApplyTimeControl();
  Think();
  if (UciQuitRequested()) return true;
  if (UciLineEndedSearch()) return false;
  Move best = pv[0][0];
  if (best.id == 0) {
    Reply("(no legal moves)\n");
    computer_side = NO_COLOR;
    return true;
  }
  std::printf("move %s\n", MoveToGameText(best));
  std::fflush(stdout);
  MakeMove(best);
  ply = 0;
  GameOver();
  return true;
}

// Searches the position until a line arrives, posting every iteration; the
// move is never played and the book is not asked.
static void Analyze() {
  int saved_depth = max_depth;
  int saved_time = time_limit_ms;
  int saved_target = time_target_ms;
  max_depth = ANALYSIS_DEPTH;
  time_limit_ms = ANALYSIS_TIME_MS;
  time_target_ms = 0;
  SearchRequest request;
  request.output_mode = OUTPUT_XBOARD;
  request.analysis = true;
  request.wait_for_stop = true;
  request.input_polling = &ANALYSIS_POLL_RULES;
  SearchFor(request);
  max_depth = saved_depth;
  time_limit_ms = saved_time;
  time_target_ms = saved_target;
}

static void PrintFeatures() {
  std::printf("feature myname=\"Varnholt v%s\"\n", VERSION_TEXT);
  std::printf("feature colors=1\n");
  std::printf("feature time=1\n");
  std::printf("feature sigint=0\n");
  std::printf("feature sigterm=0\n");
  std::printf("feature pause=0\n");
  std::printf("feature variants=\"normal,fischerandom\"\n");
  std::printf("feature name=1\n");
  std::printf("feature reuse=0\n");
  std::printf("feature ics=1\n");
  std::printf("feature smp=1\n");
  std::printf("feature done=1\n");
  std::fflush(stdout);
}

static void SetSide(int color) {
  side = color;
  xside = color ^ 1;
  ply = 0;
  hply = 0;
  PositionSetUp();
  computer_side = color ^ 1;
}

// The castle that a fischerandom move word names: O-O, O-O-O (also with
// zeros) or the king onto its own rook, which MatchMoveText reads as well.
static Move Castle960FromWord(const char* word) {
  if (Is(word, "O-O") || Is(word, "0-0")) return Castle960Move(false);
  if (Is(word, "O-O-O") || Is(word, "0-0-0")) return Castle960Move(true);
  return NO_MOVE;
}

static void TryMove(const char* line, const char* word) {
  Move move = chess960 ? Castle960FromWord(word) : NO_MOVE;
  if (move.id == 0) move = MatchMoveText(line);
  if (move.id == 0 || !MakeMove(move)) {
    std::printf("Error (unknown command): %s\n", word);
    std::fflush(stdout);
    return;
  }
  ply = 0;
  // An analysis shows the position; the game's result is the interface's.
  if (!analyzing) GameOver();
}

// The game as it stood before a set-up, for a set-up that is refused.
static struct {
  BoardSquare board[SQUARE_COUNT];
  int side, castle, ep, fifty, hply, game_start_hply;
  int king_square[2], rook_square[CASTLE_RIGHT_COUNT];
  UndoEntry undo[UNDO_STACK_SIZE];
} saved_game;

static void SaveGame() {
  std::memcpy(saved_game.board, board, sizeof board);
  saved_game.side = side;
  saved_game.castle = castle;
  saved_game.ep = ep;
  saved_game.fifty = fifty;
  saved_game.hply = hply;
  saved_game.game_start_hply = game_start_hply;
  std::memcpy(saved_game.king_square, castle_king_square, sizeof castle_king_square);
  std::memcpy(saved_game.rook_square, castle_rook_square, sizeof castle_rook_square);
  std::memcpy(saved_game.undo, undo_stack, sizeof undo_stack);
}

static void RestoreGame() {
  std::memcpy(board, saved_game.board, sizeof board);
  side = saved_game.side;
  xside = side ^ 1;
  castle = saved_game.castle;
  ep = saved_game.ep;
  fifty = saved_game.fifty;
  hply = saved_game.hply;
  ply = 0;
  std::memcpy(undo_stack, saved_game.undo, sizeof undo_stack);
  SetCastlingSquares(saved_game.king_square, saved_game.rook_square);
  RebuildPieceSets();
  PositionSetUp();
  game_start_hply = saved_game.game_start_hply;
}

// Sets up a position from outside, or refuses it with the protocol's
// message and keeps the game as it was.
static void SetUpGivenPosition(const char* fen) {
  if (FenProblem(fen) != nullptr) {
    Reply("tellusererror Illegal position\n");
    return;
  }
  SaveGame();
  SetUpFEN(fen, 0);
  if (InCheck(xside)) {
    RestoreGame();
    Reply("tellusererror Illegal position\n");
    return;
  }
  ClearTable();
}

static void SetBoardCommand(const char* line) {
  const char* p = line;
  while (*p == ' ' || *p == '\t') ++p;
  p += std::strlen("setboard");
  while (*p == ' ' || *p == '\t') ++p;
  char fen[XBOARD_LINE_SIZE];
  std::snprintf(fen, sizeof fen, "%s", p);
  SetUpGivenPosition(fen);
}

static void BeginEdit() {
  editing = true;
  edit_color = WHITE;
  for (int sq = 0; sq < SQUARE_COUNT; ++sq) {
    const BoardSquare& s = board[sq];
    char letter = s.color == NO_COLOR ? 0 : piece_char[s.piece];
    if (s.color == BLACK) letter = static_cast<char>(letter - 'A' + 'a');
    edit_board[sq] = letter;
  }
}

static int EditSquare(const char* text) {
  if (text[0] < 'a' || text[0] > 'h' || text[1] < '1' || text[1] > '8') return -1;
  return (text[1] - '1') * FILES + (text[0] - 'a');
}

// The castling rights that a king and rook on their start squares allow.
// In fischerandom every king and rook on their first rank have them: the
// outermost rook on each side of the king, which X-FEN's KQkq name (the
// set-up drops those with no rook).
static void AppendCastling(char* fen) {
  size_t start = std::strlen(fen);
  if (chess960) {
    std::strcpy(fen + start, "KQkq");
    return;
  }
  size_t at = start;
  constexpr int A1 = 0, E1 = 4, H1 = 7, A8 = 56, E8 = 60, H8 = 63;
  const struct {
    int king, rook;
    char king_piece, rook_piece, right;
  } rights[] = {{E1, H1, 'K', 'R', 'K'}, {E1, A1, 'K', 'R', 'Q'}, {E8, H8, 'k', 'r', 'k'}, {E8, A8, 'k', 'r', 'q'}};
  for (const auto& r : rights)
    if (edit_board[r.king] == r.king_piece && edit_board[r.rook] == r.rook_piece) fen[at++] = r.right;
  if (at == start) fen[at++] = '-';
  fen[at] = 0;
}

static void EndEdit() {
  editing = false;
  char fen[FEN_TEXT_SIZE];
  int at = 0;
  for (int rank = RANKS - 1; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < FILES; ++file) {
      char letter = edit_board[rank * FILES + file];
      if (letter == 0) {
        ++empty;
        continue;
      }
      if (empty > 0) fen[at++] = static_cast<char>('0' + empty);
      empty = 0;
      fen[at++] = letter;
    }
    if (empty > 0) fen[at++] = static_cast<char>('0' + empty);
    if (rank > 0) fen[at++] = '/';
  }
  fen[at++] = ' ';
  fen[at++] = side == WHITE ? 'w' : 'b';
  fen[at++] = ' ';
  fen[at] = 0;
  AppendCastling(fen);
  std::strcat(fen, " - 0 1");
  SetUpGivenPosition(fen);
}

// One line of edit mode: "c" the other colour, "#" an empty board, "Pe2"
// a piece of the current colour, "xe2" an empty square, "." the end.
static void RunEditLine(const char* word) {
  if (std::strcmp(word, "c") == 0) {
    edit_color ^= 1;
  } else if (std::strcmp(word, "#") == 0) {
    std::memset(edit_board, 0, sizeof edit_board);
  } else if (std::strcmp(word, ".") == 0) {
    EndEdit();
  } else if (std::strlen(word) == 3 && EditSquare(word + 1) >= 0 && std::strchr("PNBRQKx", word[0]) != nullptr) {
    char letter = word[0] == 'x' ? 0 : word[0];
    if (letter != 0 && edit_color == BLACK) letter = static_cast<char>(letter - 'A' + 'a');
    edit_board[EditSquare(word + 1)] = letter;
  } else {
    std::printf("Error (unknown command): %s\n", word);
    std::fflush(stdout);
  }
}

static void HintCommand() {
  SearchRequest request;
  // A hint is the engine's honest advice, never a level's weaker choice.
  request.full_strength = true;
  // The classical search shows its console table; the tournament search
  // keeps the protocol stream to the answer itself.
  request.output_mode = search_mode == SEARCH_TOURNAMENT ? OUTPUT_SILENT : OUTPUT_CONSOLE;
  SearchFor(request);
  if (pv[0][0].id != 0) {
    std::printf("Hint: %s\n", MoveToGameText(pv[0][0]));
    std::fflush(stdout);
  }
}

// "cores N": the threads of the tournament search, held to what the engine
// runs; a line without a number changes nothing.
static void ReadCores(const char* line) {
  long count = 0;
  if (std::sscanf(line, "%*s %ld", &count) != 1) return;
  if (count < MIN_SEARCH_THREADS) count = MIN_SEARCH_THREADS;
  if (count > MAX_SEARCH_THREADS) count = MAX_SEARCH_THREADS;
  search_threads = static_cast<int>(count);
}

// "ping N" is answered once every line before it has run, whatever the
// state, so that the interface knows which of its commands took effect.
static void Pong(const char* line) {
  char number[XBOARD_LINE_SIZE] = "";
  std::sscanf(line, "%*s %255s", number);
  std::printf("pong%s%s\n", number[0] != 0 ? " " : "", number);
  std::fflush(stdout);
}

// Runs one protocol line; returns 0 when the line ends the session.
static int RunLine(const char* line, const char* word) {
  if (Is(word, "ping")) {
    Pong(line);
    return 1;
  }
  if (editing) {
    RunEditLine(word);
    return 1;
  }
  if (Is(word, "xboard")) {
    std::printf("feature done=0\n");
  } else if (Is(word, "protover")) {
    PrintFeatures();
  } else if (Is(word, "variant")) {
    char name[XBOARD_LINE_SIZE] = "";
    std::sscanf(line, "%*s %255s", name);
    if (Is(name, "fischerandom")) {
      // The interface follows with the start position ("setboard"); until
      // then the game is the normal start with 960's castles.
      chess960 = 1;
      NewGame(1);
    } else if (!Is(name, "normal")) {
      std::printf("Error: unsupported variant.\n");
    }
  } else if (Is(word, "told")) {
    const char* rest = std::strlen(line) >= TOLD_PREFIX ? line + TOLD_PREFIX : "";
    std::printf("tellics kibitz %s\n", rest);
    Reply("tellics draw\n");
  } else if (Is(word, "ics")) {
  } else if (Is(word, "new")) {
    chess960 = 0;
    NewGame(1);
    computer_side = analyzing ? NO_COLOR : BLACK;
    ClearDepthCap();
    Reply("tellics say Thanks for playing me!\n");
  } else if (Is(word, "quit")) {
    return 0;
  } else if (Is(word, "force")) {
    computer_side = NO_COLOR;
  } else if (Is(word, "white")) {
    SetSide(WHITE);
  } else if (Is(word, "black")) {
    SetSide(BLACK);
  } else if (Is(word, "st")) {
    ReadFixedTime(line);
  } else if (Is(word, "cores")) {
    ReadCores(line);
  } else if (Is(word, "sd")) {
    ReadFixedDepth(line);
  } else if (Is(word, "time")) {
    ReadClockTime(line);
  } else if (Is(word, "level")) {
    ReadLevel(line);
  } else if (Is(word, "hard") || Is(word, "easy") || Is(word, "random") || Is(word, "computer") ||
             Is(word, "name") || Is(word, "accepted") || Is(word, "rejected") ||
             Is(word, "otim")) {
  } else if (Is(word, "result")) {
    // The interface ended the game (its comment says why): no more moves.
    computer_side = NO_COLOR;
  } else if (Is(word, "?") || Is(word, "draw")) {
    // A "?" that came after the move was made asks for nothing; a draw
    // offer is declined by playing on.
  } else if (Is(word, "go")) {
    if (!analyzing) computer_side = side;
  } else if (Is(word, "hint")) {
    HintCommand();
  } else if (Is(word, "undo")) {
    if (hply > game_start_hply) {
      TakeBack();
      ply = 0;
    }
  } else if (Is(word, "remove")) {
    if (hply - game_start_hply >= 2) {
      TakeBack();
      TakeBack();
      ply = 0;
    }
  } else if (Is(word, "post")) {
    post_thinking = true;
  } else if (Is(word, "nopost")) {
    post_thinking = false;
  } else if (Is(word, "setboard")) {
    SetBoardCommand(line);
  } else if (Is(word, "edit")) {
    BeginEdit();
  } else if (Is(word, "analyze")) {
    analyzing = true;
    computer_side = NO_COLOR;
  } else if (analyzing && Is(word, "exit")) {
    analyzing = false;
  } else if (analyzing && Is(word, ".")) {
    // No status line: the interface then stops asking for one.
  } else {
    TryMove(line, word);
  }
  return 1;
}

void XboardLoop() {
  NewGame(1);
  std::signal(SIGINT, SIG_IGN);
  std::printf("\n");
  ReportDataFiles("# ");
  computer_side = BLACK;
  post_thinking = true;
  analyzing = false;
  editing = false;
  whole_length = 0;
  whole_taken = 0;
  analysis_due = false;
  ResetTimeControl();
  ResetUciInput();
  char line[XBOARD_LINE_SIZE];
  char word[XBOARD_LINE_SIZE];
  for (;;) {
    if (analyzing) {
      // A board being edited is no position yet: the analysis waits for ".".
      if (!editing && analysis_due && !PieceOfLinePending()) Analyze();
      analysis_due = false;
    } else if (side == computer_side) {
      bool turn_over = EngineTurn();
      if (UciQuitRequested()) return;
      if (turn_over) continue;
    }
    // The interface is gone when its end of the pipe closes: end as "quit".
    if (!ReadXboardLine(line)) return;
    analysis_due = analyzing;
    if (std::sscanf(line, "%255s", word) != 1) continue;  // empty or blank line
    if (!RunLine(line, word)) return;
    analysis_due = analyzing;
  }
}
