#include "book/compiler.h"

#include <climits>
#include <cstdint>

#include "board/attack.h"
#include "board/board.h"
#include "board/makemove.h"
#include "board/notation.h"
#include "board/san.h"
#include "book/book.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "search/newgame.h"

// Longest SAN a game needs (Qa1xb2+, exd8=Q+) fits; anything longer is not
// a move.
static constexpr int TOKEN_CAPACITY = 7;
// A game is replayed only as deep as the undo stack reaches.
static constexpr int LONGEST_REPLAY = UNDO_STACK_SIZE - 1;
static constexpr int RESULT_TEXT_SHORT = 3;  // "1-0", "0-1"
static constexpr int RESULT_TEXT_LONG = 7;   // "1/2-1/2"

static Move curmove;

// The input being compiled and its length, measured once when it is opened:
// the file does not change while it is read, and measuring it again after
// every move would cost a seek to its end and a refill of the read buffer.
static std::FILE* compiled_input;
static long compiled_length;

struct GameText {
  int bracket_depth;
  int in_moves;
  int since_number;
  int plies;
  int token_length;  // characters collected; TOKEN_CAPACITY + 1 means too long
  char token[TOKEN_CAPACITY + 1];
};

enum TokenResult { TOKEN_PLAYED, TOKEN_ENDS_GAME, TOKEN_BROKEN };
enum GameResult { GAME_READ, GAME_BROKEN, GAME_NEVER_STARTED };

static long FileLength(std::FILE* file) {
  long here = std::ftell(file);
  std::fseek(file, 0, SEEK_END);
  long length = std::ftell(file);
  std::fseek(file, here, SEEK_SET);
  return length;
}


static int SameText(const int* seen, const char* text, int count) {
  for (int i = 0; i < count; ++i)
    if (seen[i] != static_cast<unsigned char>(text[i])) return 0;
  return 1;
}

// Reads ahead from the current position; `remaining` is what the file holds
// after it.
static int ResultOrCommentAhead(std::FILE* input, long remaining) {
  if (remaining < RESULT_TEXT_SHORT) return 1;
  int c;
  do {
    c = std::fgetc(input);
  } while (IsBlank(c));
  if (c == EOF) return 1;
  // PGN's unfinished-game mark ends the usable moves as a result does;
  // otherwise the next game's moves would be played on after this one.
  if (c == '{' || c == '*') return 1;
  int seen[RESULT_TEXT_LONG] = {c};
  for (int i = 1; i < RESULT_TEXT_SHORT; ++i) seen[i] = std::fgetc(input);
  if (SameText(seen, "1-0", RESULT_TEXT_SHORT) || SameText(seen, "0-1", RESULT_TEXT_SHORT)) return 1;
  for (int i = RESULT_TEXT_SHORT; i < RESULT_TEXT_LONG; ++i) seen[i] = std::fgetc(input);
  return SameText(seen, "1/2-1/2", RESULT_TEXT_LONG);
}

int GameEndsHere(std::FILE* input) {
  long start = std::ftell(input);
  long length = input == compiled_input ? compiled_length : FileLength(input);
  int result = ResultOrCommentAhead(input, length - start);
  std::fseek(input, start, SEEK_SET);
  return result;
}

Move CoordinateToMove(const char* text) {
  Move move = MatchMoveText(text);
  return move.id != 0 && IsLegalMove(move) ? move : NO_MOVE;
}

static void WriteHeader(std::FILE* out) {
  char header[BOOK_HEADER_SIZE + 1];
  std::snprintf(header, sizeof header, BOOK_HEADER_FORMAT, BOOK_IO_VERSION);
  std::fwrite(header, 1, BOOK_HEADER_SIZE, out);
}

static void WriteRecord(std::FILE* out, uint64_t key, Move move) {
  unsigned char bytes[BOOK_RECORD_SIZE] = {};
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(key >> (8 * i));
  for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<unsigned char>(move.id >> (8 * i));
  std::fwrite(bytes, 1, BOOK_RECORD_SIZE, out);
}

static TokenResult FailedCheck(const char* condition) {
  std::printf("Assertion failed: %s, module fileio\n", condition);
  return TOKEN_BROKEN;
}

static TokenResult ReplayToken(std::FILE* in, std::FILE* out, GameText* game, int ply_limit) {
  char text[COORDINATE_TEXT_SIZE] = {};
  // A token too long for the buffer is no move: its text stays empty and
  // the check below reports it.
  if (game->token_length <= TOKEN_CAPACITY) {
    game->token[game->token_length] = 0;
    SanToCoordinate(game->token, text);
  }
  game->token_length = 0;
  curmove = CoordinateToMove(text);
  if (curmove.id == 0) return FailedCheck("curmove.id != 0");
  if (!IsLegalMove(curmove)) return FailedCheck("IsLegalMove(curmove)");
  WriteRecord(out, board_key, curmove);
  MakeMove(curmove);
  ++game->since_number;
  ++game->plies;
  if (game->since_number == 2) {
    // The next move number is skipped up to its period.
    game->since_number = 0;
    game->in_moves = 0;
  }
  if (game->plies > ply_limit || GameEndsHere(in)) return TOKEN_ENDS_GAME;
  return TOKEN_PLAYED;
}

static void CollectTokenChar(GameText* game, int c) {
  if (game->token_length < TOKEN_CAPACITY) game->token[game->token_length] = static_cast<char>(c);
  if (game->token_length <= TOKEN_CAPACITY) ++game->token_length;
}

// The input ended inside the game: its last word, if any, is a move like
// any other. A game that got no move made is no game.
static GameResult FinishAtInputEnd(std::FILE* in, std::FILE* out, GameText* game, int ply_limit) {
  if (game->bracket_depth == 0 && game->in_moves && game->token_length > 0 &&
      ReplayToken(in, out, game, ply_limit) == TOKEN_BROKEN)
    return GAME_BROKEN;
  return game->plies > 0 ? GAME_READ : GAME_NEVER_STARTED;
}

// Reads one game from just after its opening '['.
static GameResult ReadGame(std::FILE* in, std::FILE* out, int ply_limit) {
  GameText game = {};
  game.bracket_depth = 1;
  for (;;) {
    int c = std::fgetc(in);
    if (c == EOF) return FinishAtInputEnd(in, out, &game, ply_limit);
    if (c == '[') {
      if (game.bracket_depth < INT_MAX) ++game.bracket_depth;
      continue;
    }
    if (c == ']') {
      if (game.bracket_depth > INT_MIN) --game.bracket_depth;
      continue;
    }
    if (game.bracket_depth != 0) continue;
    if (c == '.') {
      game.token_length = 0;
      game.in_moves = 1;
      continue;
    }
    if (!game.in_moves) continue;
    if (!IsBlank(c)) {
      CollectTokenChar(&game, c);
      continue;
    }
    if (game.token_length == 0) continue;
    TokenResult result = ReplayToken(in, out, &game, ply_limit);
    if (result == TOKEN_ENDS_GAME) return GAME_READ;
    if (result == TOKEN_BROKEN) return GAME_BROKEN;
  }
}

static int SkipToGame(std::FILE* in) {
  int c;
  do {
    c = std::fgetc(in);
  } while (c != EOF && c != '[');
  return c == '[';
}

static int CompileGames(std::FILE* in, std::FILE* out, int ply_limit) {
  int games = 0;
  for (;;) {
    NewGame(0);
    if (!SkipToGame(in)) return games;
    // A broken game is counted like any other: its moves up to the broken
    // one are in the book, the rest of its text is passed over.
    if (ReadGame(in, out, ply_limit) == GAME_NEVER_STARTED) continue;
    ++games;
    std::printf("Games parsed: %i\n", games);
  }
}

int CompileBook(const char* input_name, const char* output_name, int ply_limit) {
  NewGame(1);
  std::FILE* in = std::fopen(input_name, "rb");
  if (in == nullptr) return 0;
  std::FILE* out = std::fopen(output_name, "wb");
  if (out == nullptr) {
    std::fclose(in);
    return 0;
  }
  uint32_t start = TickCountMs();
  compiled_input = in;
  compiled_length = FileLength(in);
  WriteHeader(out);
  int games = CompileGames(in, out, ply_limit < LONGEST_REPLAY ? ply_limit : LONGEST_REPLAY);
  compiled_input = nullptr;
  // Input that could not be read to its end (a read error, a folder given
  // for a file) or a book that could not be written whole (a full disk) is
  // no success.
  int complete = !std::ferror(in) && !std::ferror(out);
  std::fclose(in);
  if (std::fclose(out) != 0) complete = 0;
  if (!complete) return 0;
  double elapsed = static_cast<uint32_t>(TickCountMs() - start) / 1000.0;
  std::printf("Successfully parsed %i games in %.4g seconds.\n", games, elapsed);
  std::printf("Book IO Version: %s\n\n", BOOK_IO_VERSION);
  return 1;
}
