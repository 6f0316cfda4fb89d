#include "selfplay/pgn.h"

#include <ctime>

#include "board/defs.h"
#include "selfplay/referee.h"

static constexpr size_t PGN_LINE_WIDTH = 79;
static constexpr int DATE_TEXT_SIZE = 16;

std::string PgnDate() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[DATE_TEXT_SIZE];
  std::strftime(text, sizeof text, "%Y.%m.%d", &local);
  return text;
}

// A tag value with its quote and backslash escaped.
static std::string Tag(const char* name, const std::string& value) {
  std::string escaped;
  for (char c : value) {
    if (c == '"' || c == '\\') escaped.push_back('\\');
    escaped.push_back(c);
  }
  std::string tag = "[";
  tag.append(name).append(" \"").append(escaped).append("\"]\n");
  return tag;
}

// Words joined by blanks into lines no wider than the PGN's export width.
static std::string Wrapped(const std::vector<std::string>& words) {
  std::string text;
  size_t line = 0;
  for (const std::string& w : words) {
    // The 1 is the joining blank: at column 75 a word of 3 still fits (79), one of 4 starts a new
    // line. A word longer than the width is left whole.
    if (line > 0 && line + 1 + w.size() > PGN_LINE_WIDTH) {
      text += "\n";
      line = 0;
    } else if (line > 0) {
      text += " ";
      ++line;
    }
    text += w;
    line += w.size();
  }
  return text + "\n";
}

// Splits a comment at its blanks so that Wrapped may break lines inside it; runs of blanks shrink
// to one.
static void AddWords(std::vector<std::string>* words, const std::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) words->push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::string GamePgn(const PgnHeader& h, const GameRecord& game) {
  std::string text;
  text += Tag("Event", h.event);
  text += Tag("Site", h.site);
  text += Tag("Date", h.date);
  text += Tag("Round", std::to_string(h.round));
  text += Tag("White", h.white);
  text += Tag("Black", h.black);
  text += Tag("Result", ResultText(game.result));
  // A Chess960 game always names its set-up, as its readers expect, even
  // the one start of standard chess.
  if (game.chess960) text += Tag("Variant", "Chess960");
  if (!game.fen.empty() || game.chess960) {
    text += Tag("SetUp", "1");
    text += Tag("FEN", game.fen.empty() ? std::string(START_FEN) : game.fen);
  }
  text += Tag("PlyCount", std::to_string(game.moves.size()));
  text += Tag("TimeControl", h.time_control);
  text += Tag("Termination", game.end_text);
  text += "\n";

  std::vector<std::string> words;
  int number = game.start_move_number;
  int mover = game.start_side;
  for (const PlayedMove& m : game.moves) {
    // Every move carries a comment, so a black move always repeats its
    // number.
    words.push_back(std::to_string(number) + (mover == WHITE ? "." : "..."));
    words.push_back(m.san);
    AddWords(&words, "{" + m.comment + "}");
    if (mover == BLACK) ++number;
    mover ^= 1;
  }
  AddWords(&words, "{" + game.end_text + "}");
  words.push_back(ResultText(game.result));
  return text + Wrapped(words) + "\n";
}
