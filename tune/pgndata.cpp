// Training positions from games already played: the self-play runner's
// PGN files (selfplay/), whose games are searched far deeper than the data
// generator's fixed nodes. Every quiet position of a finished game (not in
// check, and the capture search finds the static score) is written with the
// game's result for white, as the data generator writes them:
//
//   varnholt_pgndata OUTPUT PGN...
//
// A game whose moves do not replay (an unknown or illegal move) is left
// out from that move on, and counted; its positions before it stay.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "board/board.h"
#include "board/keys.h"
#include "board/makemove.h"
#include "board/notation.h"
#include "board/san.h"
#include "search/driver.h"
#include "search/search.h"
#include "search/ttable.h"
#include "tune/quiet.h"

static constexpr int TABLE_MB = 16;
static constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// The longest move text a game may hold ("exd8=Q+" is seven letters).
static constexpr size_t MOVE_TEXT_LIMIT = 15;

struct GameText {
  std::string fen;
  std::string result;
  std::string moves;
};

struct Totals {
  long games;
  long positions;
  long broken;  // games cut short by a move that does not replay
};

// The value of a tag line `[Name "value"]`, or "" when it is another tag.
static std::string TagValue(const std::string& line, const char* name) {
  const std::string head = std::string("[") + name + " \"";
  if (line.compare(0, head.size(), head) != 0) return "";
  const size_t end = line.rfind('"');
  if (end == std::string::npos || end < head.size()) return "";
  return line.substr(head.size(), end - head.size());
}

// The next game of the file; false at its end.
static bool ReadGame(std::ifstream& in, GameText* game) {
  *game = GameText{START_FEN, "", ""};
  std::string line;
  bool in_moves = false;
  bool any = false;
  // A tag line right after the moves (no blank line between two games)
  // starts the next game: it is left in the stream for that game.
  while (!(in_moves && in.peek() == '[') && std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      any = true;
      std::string fen = TagValue(line, "FEN");
      if (!fen.empty()) game->fen = fen;
      std::string result = TagValue(line, "Result");
      if (!result.empty()) game->result = result;
      continue;
    }
    if (line.empty()) {
      if (in_moves) return true;
      continue;
    }
    in_moves = true;
    game->moves += line;
    game->moves += ' ';
  }
  return any;
}

static bool ResultFor(const std::string& text, double* result) {
  if (text == "1-0") *result = 1.0;
  else if (text == "0-1") *result = 0.0;
  else if (text == "1/2-1/2") *result = 0.5;
  else return false;
  return true;
}

// A word of the move text that is a move: not a move number, a result or
// an annotation glyph.
static bool IsMoveWord(const std::string& word) {
  if (word.empty() || word.size() > MOVE_TEXT_LIMIT) return false;
  if (word.find('.') != std::string::npos) return false;
  if (word == "1-0" || word == "0-1" || word == "1/2-1/2" || word == "*") return false;
  return word[0] != '$';
}

static bool PlayWord(const std::string& word) {
  char text[MOVE_TEXT_LIMIT + 1];
  std::snprintf(text, sizeof text, "%s", word.c_str());
  char coordinate[COORDINATE_TEXT_SIZE] = {};
  if (!IsCoordinateText(text)) {
    SanToCoordinate(text, coordinate);
    std::memcpy(text, coordinate, COORDINATE_TEXT_SIZE);
  }
  ply = 0;
  Move move = MatchMoveText(text);
  if (move.id == 0) return false;
  bool made = MakeMove(move);
  ply = 0;
  return made;
}

// Replays one game, writing its quiet positions before each move.
static void WriteGame(const GameText& game, std::FILE* out, Totals* totals) {
  double result = 0.0;
  if (!ResultFor(game.result, &result)) return;
  SetUpFEN(game.fen.c_str(), 0);
  ++totals->games;
  size_t at = 0;
  const std::string& m = game.moves;
  char fen[FEN_TEXT_SIZE];
  while (at < m.size()) {
    if (m[at] == ' ') {
      ++at;
      continue;
    }
    if (m[at] == '{') {  // a comment: the score, depth and time of the move
      size_t end = m.find('}', at);
      at = end == std::string::npos ? m.size() : end + 1;
      continue;
    }
    size_t end = m.find_first_of(" {", at);
    if (end == std::string::npos) end = m.size();
    const std::string word = m.substr(at, end - at);
    at = end;
    if (!IsMoveWord(word)) continue;
    if (IsQuietForTuning()) {
      PositionToFen(fen);
      std::fprintf(out, "%s | %g\n", fen, result);
      ++totals->positions;
    }
    if (!PlayWord(word)) {
      ++totals->broken;
      return;
    }
  }
}

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: varnholt_pgndata OUTPUT PGN...\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  // The table's set-up message is of no use here.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  tt_size_mb = TABLE_MB;
  AllocateTable();
  InitMoveTables();
  InitZobrist();
  NewGame(1);
  search_mode = SEARCH_TOURNAMENT;
  tournament_eval = EVAL_TAPERED;
  time_limit_ms = DEFAULT_TIME_LIMIT_MS;

  Totals totals = {0, 0, 0};
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i]);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      std::fclose(out);
      return 1;
    }
    GameText game;
    while (ReadGame(in, &game)) WriteGame(game, out, &totals);
  }
  std::fclose(out);
  std::fprintf(stderr, "%ld games, %ld positions, %ld games cut short by a move that does not replay\n",
               totals.games, totals.positions, totals.broken);
  return totals.games > 0 ? 0 : 1;
}
