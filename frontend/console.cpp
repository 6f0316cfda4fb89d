#include "frontend/console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/attack.h"
#include "board/board.h"
#include "board/chess960.h"
#include "board/keys.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/perft.h"
#include "board/san.h"
#include "board/setup.h"
#include "book/compiler.h"
#include "eval/eval.h"
#include "frontend/uci.h"
#include "frontend/xboard.h"
#include "platform/heldoutput.h"
#include "search/driver.h"
#include "search/newgame.h"
#include "search/search.h"
#include "search/ttable.h"

int computer_side = NO_COLOR;

int ReadWord(char* buffer, int size) {
  int c;
  do {
    c = std::getchar();
  } while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f');
  if (c == EOF) {
    buffer[0] = 0;
    return 0;
  }
  int length = 0;
  while (c != EOF && c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') {
    if (length < size - 1) buffer[length++] = static_cast<char>(c);
    c = std::getchar();
  }
  buffer[length] = 0;
  return 1;
}

static void PrintHelp() {
  std::printf("\nVARNHOLT HELP\n");
  std::printf("-----------------\n");
  std::printf("Note: this is only a partial list. See source for advanced options.\n\n");
  std::printf("Command\t\t\t\tFunction\n");
  std::printf("new\t\t\t\tStart new game\n");
  std::printf("d\t\t\t\tDisplay board\n");
  std::printf("on\\off\t\t\t\tToggle computer player\n");
  std::printf("clear\t\t\t\tClears board\n");
  std::printf("nocastle\t\t\tVoids castle permissions\n");
  std::printf("undo\t\t\t\tTakes back last move\n");
  std::printf("bench\t\t\t\tLoads benchmark position\n");
  std::printf("load             \t\tLoads a FEN position\n");
  std::printf("exit\t\t\t\tQuits program\n");
  std::printf("\n");
  std::printf("Moves are entered in co-ordinant notation\n\n");
  std::printf("Example Move\t\t\tEffect\n");
  std::printf("d2d4\t\t\t\tMove piece at d2 to d4\n");
  std::printf("e1g1\t\t\t\tKingside castle for white\n");
  std::printf("e7e8r\t\t\t\tPawn promote to rook\n");
  std::printf("P@d4\t\t\t\tPuts a white pawn at d4\n\n");
}

static void LoadCommand() {
  char name[CONSOLE_WORD_SIZE];
  std::printf("FEN position file: ");
  std::fflush(stdout);
  ReadWord(name, sizeof name);
  if (!LoadFEN(name)) std::printf("\n\nFile Error!\n\n");
}

// The three answers are read one word at a time like every console word; a
// missing answer or a ply limit that is no number compiles nothing.
static void MakeBookCommand() {
  char input[CONSOLE_WORD_SIZE];
  char output[CONSOLE_WORD_SIZE];
  int ply_limit = 0;
  std::printf("\nInput: ");
  std::fflush(stdout);
  int answered = ReadWord(input, sizeof input);
  if (answered) {
    std::printf("\nOutput: ");
    std::fflush(stdout);
    answered = ReadWord(output, sizeof output);
  }
  if (answered) {
    std::printf("\nExtract to ply: ");
    std::fflush(stdout);
    answered = std::scanf("%i", &ply_limit) == 1;
    // The word that is no number answered the prompt: it is no command.
    if (!answered) ReadWord(output, sizeof output);
  }
  if (answered && CompileBook(input, output, ply_limit))
    std::printf("\nFinished!\n\n");
  else
    std::printf("\nError in compilation!\n\n");
}

// "new960 N": a Chess960 game from start position N (518 is the normal
// start); castles are typed O-O, O-O-O or as the king onto its rook. "new"
// goes back to standard chess.
static void New960Command() {
  char word[CONSOLE_WORD_SIZE];
  ReadWord(word, sizeof word);
  char* end = nullptr;
  long number = std::strtol(word, &end, 10);
  if (word[0] == 0 || *end != 0 || number < 0 || number >= CHESS960_POSITIONS) {
    std::printf("new960 needs a start position number from 0 to %d\n", CHESS960_POSITIONS - 1);
    return;
  }
  chess960 = 1;
  SetUpChess960Start(static_cast<int>(number), 1);
  computer_side = NO_COLOR;
  char fen[FEN_TEXT_SIZE];
  PositionToFen(fen);
  std::printf("Chess960 position %ld: %s\n", number, fen);
}

static void PerftCommand() {
  char word[CONSOLE_WORD_SIZE];
  ReadWord(word, sizeof word);
  int depth = std::atoi(word);
  if (search_depth_ceiling > 0 && depth > search_depth_ceiling) depth = search_depth_ceiling;
  PerftRoot(depth);
}

void EnterMove(char* word) {
  if (!IsCoordinateText(word)) {
    char text[COORDINATE_TEXT_SIZE];
    SanToCoordinate(word, text);
    std::memcpy(word, text, COORDINATE_TEXT_SIZE);
  }
  Move move = MatchMoveText(word);
  if (move.id == 0) {
    std::printf("Illegal Move\n");
    return;
  }
  if (!MakeMove(move)) {
    std::printf("That move would leave your king in check!\n");
    return;
  }
  EndGameIfOver();
}

int EndGameIfOver() {
  if (!CheckGameEnd()) return 0;
  std::fflush(stdout);
  chess960 = 0;
  NewGame(1);
  computer_side = NO_COLOR;
  return 1;
}

void ComputerTurn() {
  if (EndGameIfOver()) return;
  SearchBestMove(OUTPUT_CONSOLE);
  Move best = pv[0][0];
  if (best.id == 0) {
    std::printf("(no legal moves)\n");
    computer_side = NO_COLOR;
    return;
  }
  std::printf("Computer's move: %s\n", MoveToGameText(best));
  MakeMove(best);
  EndGameIfOver();
}

static bool Is(const char* word, const char* command) { return std::strcmp(word, command) == 0; }

// Runs one console word; returns 0 when the word ends the program.
static int RunCommand(char* word) {
  if (Is(word, "on")) {
    computer_side = side;
  } else if (Is(word, "off")) {
    computer_side = NO_COLOR;
  } else if (Is(word, "zobrist")) {
    std::printf("\nZobrist key: %llu\n", static_cast<unsigned long long>(ComputeKey()));
  } else if (Is(word, "ttstats")) {
    PrintTableStats();
  } else if (Is(word, "clearstats")) {
    ClearTableStats();
  } else if (Is(word, "cleartable")) {
    ClearTable();
  } else if (Is(word, "cross")) {
    PrintTableOccupancy();
  } else if (std::strncmp(word, "load", 4) == 0) {
    LoadCommand();
  } else if (Is(word, "exit")) {
    return 0;
  } else if (Is(word, "d")) {
    PrintBoard();
  } else if (Is(word, "bench")) {
    LoadBenchPosition();
  } else if (Is(word, "new")) {
    chess960 = 0;
    NewGame(1);
  } else if (Is(word, "new960")) {
    New960Command();
  } else if (Is(word, "eval")) {
    std::printf("Assessment: %i\n", Evaluate());
  } else if (Is(word, "pawneval")) {
    ScanPawns();
    std::printf("Pawn structure assessment: %i\n", PawnStructure(side));
  } else if (Is(word, "safe")) {
    std::printf("King safety assessment: %i\n", KingSafety(side));
  } else if (Is(word, "movegen")) {
    GenerateMoves();
    PrintMoveList(0);
  } else if (Is(word, "legalgen")) {
    GenerateMoves();
    PrintMoveList(1);
  } else if (Is(word, "clear")) {
    NewGame(1);
    ClearBoard();
    PositionSetUp();
  } else if (Is(word, "nocastle")) {
    // Only the rights change: the undo record of the last move still
    // describes the board, and taking it back restores rights and key.
    castle = 0;
    board_key = ComputeKey();
  } else if (Is(word, "xboard")) {
    XboardLoop();
    return 0;
  } else if (Is(word, "uci")) {
    UciLoop();
    return 0;
  } else if (std::strchr(word, '@') != nullptr) {
    PlacePiece(word);
  } else if (Is(word, "undo")) {
    TakeBack();
    ply = 0;
  } else if (Is(word, "makebookpgn")) {
    MakeBookCommand();
  } else if (Is(word, "perft")) {
    PerftCommand();
  } else if (Is(word, "help")) {
    PrintHelp();
  } else {
    EnterMove(word);
  }
  return 1;
}

static void Prompt() {
  std::printf("Varnholt> ");
  std::fflush(stdout);
}

// A program that drives the engine sends its first command as it starts
// it; a console on a pipe whose other end waits for the prompt gets it
// after this long.
static constexpr int FIRST_COMMAND_WAIT_MS = 1000;

// With start-up's lines held, a first word that comes at once is read before
// the first prompt, and decides how they are shown: above the prompt as
// ever, but to "xboard" without a line that the interface would take for a
// failed start (it learns what is missing from the protocol's own lines).
static int ReadFirstWord(char* word) {
  if (!InputArrivesWithin(FIRST_COMMAND_WAIT_MS)) {
    ShowHeldOutput(nullptr, 0);
    Prompt();
    return ReadWord(word, CONSOLE_WORD_SIZE);
  }
  int read = ReadWord(word, CONSOLE_WORD_SIZE);
  if (read && Is(word, "xboard"))
    ShowHeldOutput(XBOARD_FAILURE_PHRASES, XBOARD_FAILURE_PHRASE_COUNT);
  else
    ShowHeldOutput(nullptr, 0);
  Prompt();
  return read;
}

void ConsoleLoop() {
  char word[CONSOLE_WORD_SIZE];
  for (;;) {
    if (side == computer_side) {
      ComputerTurn();
      continue;
    }
    int read;
    if (OutputHeld()) {
      read = ReadFirstWord(word);
    } else {
      Prompt();
      read = ReadWord(word, sizeof word);
    }
    // The end of the input ends the program as "exit" does.
    if (!read) return;
    if (!RunCommand(word)) return;
  }
}
