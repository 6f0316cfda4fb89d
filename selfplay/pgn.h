// A played game as PGN text: the seven tags, the variant and the set-up,
// the time control and how the game ended, then the moves in SAN (castles
// O-O and O-O-O in Chess960 too) with each mover's score and time as
// comments.
#pragma once

#include <string>

#include "selfplay/game.h"

struct PgnHeader {
  std::string event;
  std::string site;
  std::string date;  // YYYY.MM.DD
  int round;
  std::string white;
  std::string black;
  std::string time_control;
};

std::string GamePgn(const PgnHeader& header, const GameRecord& game);
// Today's date in the form of the Date tag.
std::string PgnDate();
