// Training positions from games already played: the self-play runner's
// PGN files (selfplay/), whose games are searched far deeper than the data
// generator's fixed nodes. Every quiet position of a finished game (not in
// check, and the capture search finds the static score) is written with the
// game's result for white, as the data generator writes them:
//
//   varnholt_pgndata [--score-share S [--scores-of NAME]] OUTPUT PGN...
//
// A game whose moves do not replay (an unknown or illegal move) is left
// out from that move on, and counted; its positions before it stay.
//
// With --score-share S (above 0, at most 1), a position whose move carries
// its searched score in the comment (the runner's "{+0.30/10 0.100s}") is
// labelled (1 - S) * result + S * the score's chance of winning: a search a
// dozen plies deep says far more about one position than the one result
// of its whole game does. --scores-of NAME takes the scores of that
// player's moves only (the White or Black tag); a move without a score
// keeps the game's result alone.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "board/board.h"
#include "board/keys.h"
#include "board/makemove.h"
#include "board/notation.h"
#include "board/san.h"
#include "search/driver.h"
#include "search/newgame.h"
#include "search/search.h"
#include "search/ttable.h"
#include "tune/quiet.h"

static constexpr int TABLE_MB = 16;
static constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// The longest move text a game may hold ("exd8=Q+" is seven letters).
static constexpr size_t MOVE_TEXT_LIMIT = 15;
// A score of one pawn for the mover is worth this chance of winning's
// logit: the scale the tuner fits to the engine's own games (K = 0.0069 a
// point at 80 points a pawn).
static constexpr double LOGIT_PER_PAWN = 0.55;

struct Labels {
  double score_share;     // 0: the game's result alone
  std::string scores_of;  // "": every player's scores
};

struct GameText {
  std::string fen;
  std::string result;
  std::string moves;
  std::string white;
  std::string black;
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
  *game = GameText{START_FEN, "", "", "", ""};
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
      std::string player = TagValue(line, "White");
      if (!player.empty()) game->white = player;
      player = TagValue(line, "Black");
      if (!player.empty()) game->black = player;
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

// The mover's chance of winning by the score of a comment ("+0.30/10
// 0.100s", "-M3/12 0.050s"); false when the comment holds no score.
static bool CommentChance(const std::string& comment, double* chance) {
  const char* text = comment.c_str();
  if (*text != '+' && *text != '-') return false;
  const bool losing = *text == '-';
  if (text[1] == 'M') {
    *chance = losing ? 0.0 : 1.0;
    return text[2] >= '0' && text[2] <= '9';
  }
  char* end = nullptr;
  const double pawns = std::strtod(text, &end);
  if (end == text || *end != '/' || !std::isfinite(pawns)) return false;
  *chance = 1.0 / (1.0 + std::exp(-LOGIT_PER_PAWN * pawns));
  return true;
}

// The comment right after a move word that starts at `at`, or "".
static std::string CommentAfter(const std::string& m, size_t at) {
  while (at < m.size() && m[at] == ' ') ++at;
  if (at >= m.size() || m[at] != '{') return "";
  const size_t end = m.find('}', at);
  if (end == std::string::npos) return "";
  return m.substr(at + 1, end - at - 1);
}

// The label of the position before a move: the game's result for white,
// blended with the mover's score where there is one to take.
static double Label(const GameText& game, const Labels& labels, double result, const std::string& comment) {
  if (labels.score_share <= 0.0) return result;
  const bool white_moves = side == WHITE;
  if (!labels.scores_of.empty() && labels.scores_of != (white_moves ? game.white : game.black)) return result;
  double chance = 0.0;
  if (!CommentChance(comment, &chance)) return result;
  const double for_white = white_moves ? chance : 1.0 - chance;
  return (1.0 - labels.score_share) * result + labels.score_share * for_white;
}

// A label as the tuner reads it: 1, 0.5, 0 or "0." and six digits.
static void WriteLabel(std::FILE* out, double label) {
  if (label == 1.0 || label == 0.5 || label == 0.0) {
    std::fprintf(out, "%g\n", label);
    return;
  }
  long millionths = std::lround(label * 1e6);
  if (millionths <= 0) millionths = 1;
  if (millionths >= 1000000) millionths = 999999;
  std::fprintf(out, "0.%06ld\n", millionths);
}

// Replays one game, writing its quiet positions before each move.
static void WriteGame(const GameText& game, const Labels& labels, std::FILE* out, Totals* totals) {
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
      std::fprintf(out, "%s | ", fen);
      WriteLabel(out, Label(game, labels, result, CommentAfter(m, at)));
      ++totals->positions;
    }
    if (!PlayWord(word)) {
      ++totals->broken;
      return;
    }
  }
}

// Reads the options before OUTPUT; the index of OUTPUT, or 0 when the
// command line is wrong.
static int ReadLabels(int argc, char** argv, Labels* labels) {
  int i = 1;
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; i += 2) {
    if (i + 1 >= argc) return 0;
    if (std::strcmp(argv[i], "--score-share") == 0) {
      char* end = nullptr;
      labels->score_share = std::strtod(argv[i + 1], &end);
      if (end == argv[i + 1] || *end != 0 || !(labels->score_share > 0.0 && labels->score_share <= 1.0)) return 0;
    } else if (std::strcmp(argv[i], "--scores-of") == 0) {
      labels->scores_of = argv[i + 1];
    } else {
      return 0;
    }
  }
  if (!labels->scores_of.empty() && labels->score_share <= 0.0) return 0;
  return argc - i >= 2 ? i : 0;
}

int main(int argc, char** argv) {
  Labels labels = {0.0, ""};
  const int first = ReadLabels(argc, argv, &labels);
  if (first == 0) {
    std::fprintf(stderr, "usage: varnholt_pgndata [--score-share S (0 < S <= 1) [--scores-of NAME]] OUTPUT PGN...\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[first], "w");
  if (out == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", argv[first]);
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
  for (int i = first + 1; i < argc; ++i) {
    std::ifstream in(argv[i]);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      std::fclose(out);
      return 1;
    }
    GameText game;
    while (ReadGame(in, &game)) WriteGame(game, labels, out, &totals);
  }
  std::fclose(out);
  std::fprintf(stderr, "%ld games, %ld positions, %ld games cut short by a move that does not replay\n",
               totals.games, totals.positions, totals.broken);
  return totals.games > 0 ? 0 : 1;
}
