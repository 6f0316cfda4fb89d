// The opening file: one FEN a line (fields after the sixth, as in EPD, are
// dropped; a line with only the first four takes "0 1"), blank lines and
// text after '#' ignored. Each opening is played by a pair of games.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The openings of `path`, each set up and checked by the referee; false
// with "path:line: what is wrong" in `error`.
bool ReadOpenings(const std::string& path, std::vector<std::string>* openings, std::string* error);
// The FEN of one opening line (its first six fields), or an empty text
// for a line that holds none.
std::string OpeningFen(const std::string& line);

struct OpeningOrder {
  int count;      // openings in the list
  int first;      // index of the first pair's opening, from 0
  bool shuffled;  // taken in the order of a shuffle by `seed`
  uint64_t seed;
};

// The opening of pair `pair`: in file order (or the shuffle's) from
// `first`, round and round.
int OpeningOfPair(const OpeningOrder& order, int pair);
