/*
 * Turns an opening file into a list of FEN texts and picks the one a pair of games starts from.
 * Each line is cut down to a FEN and tried on the referee's one shared board, so loading replaces
 * the position that stood there. The first refused line ends the load with false.
 */
#include "selfplay/openings.h"

#include <fstream>
#include <sstream>

#include "selfplay/referee.h"
#include "selfplay/seeded.h"

static constexpr int FEN_FIELDS = 6;
static constexpr int EPD_FIELDS = 4;
static const char DEFAULT_COUNTERS[] = "0 1";

std::string OpeningFen(const std::string& line) {
  std::string text = line.substr(0, line.find('#'));
  std::istringstream in(text);
  std::string fields[FEN_FIELDS];
  int n = 0;
  while (n < FEN_FIELDS && in >> fields[n]) ++n;
  if (n == 0) return "";
  std::string fen = fields[0];
  // An EPD line's operations follow its four fields: only digits make
  // the counters.
  bool counters = n == FEN_FIELDS && fields[4].find_first_not_of("0123456789") == std::string::npos &&
                  fields[5].find_first_not_of("0123456789") == std::string::npos;
  // Six fields with digits in the last two stay whole; with "bm e4;" there instead, four are kept
  // and "0 1" is added.
  int used = counters ? FEN_FIELDS : (n < EPD_FIELDS ? n : EPD_FIELDS);
  for (int i = 1; i < used; ++i) fen += " " + fields[i];
  if (!counters && used == EPD_FIELDS) fen += std::string(" ") + DEFAULT_COUNTERS;
  return fen;
}

// A set-up refused in standard chess that Chess960 would take: most likely
// a Shredder-FEN line in a match whose engines were not told.
static bool IsChess960Only(const std::string& fen) {
  if (Chess960Games()) return false;
  SetChess960Games(true);
  bool sound = RefereeSetUp(fen) == nullptr;
  SetChess960Games(false);
  return sound;
}

bool ReadOpenings(const std::string& path, std::vector<std::string>* openings, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = path + ": cannot be read";
    return false;
  }
  openings->clear();
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::string fen = OpeningFen(line);
    // An empty text would make the referee set up the start position, so it must not get that far.
    if (fen.empty()) continue;
    if (const char* problem = RefereeSetUp(fen)) {
      *error = path + ":" + std::to_string(number) + ": " + problem;
      if (IsChess960Only(fen)) *error += " (a Chess960 opening: tell both engines UCI_Chess960=true)";
      return false;
    }
    openings->push_back(fen);
  }
  if (openings->empty()) {
    *error = path + ": no openings";
    return false;
  }
  return true;
}

// Needs a count above zero. With count 5 and first 3, pair 4 takes position (3 + 4) % 5 = 2.
int OpeningOfPair(const OpeningOrder& order, int pair) {
  int position = (order.first + pair) % order.count;
  if (!order.shuffled) return position;
  // Shuffled anew from the seed on each call, so a pair's opening does not depend on the pairs
  // asked for before.
  std::vector<int> shuffle(static_cast<size_t>(order.count));
  for (int i = 0; i < order.count; ++i) shuffle[i] = i;
  uint64_t state = order.seed;
  for (int i = order.count - 1; i > 0; --i) std::swap(shuffle[i], shuffle[SeededBelow(&state, i + 1)]);
  return shuffle[position];
}
