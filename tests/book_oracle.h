// What a compiled book must hold, worked out without the compiler: book
// bytes decoded by hand, and records replayed from coordinate moves on the
// engine's board. Also reads games from pgn-extract, a PGN tool nobody on the
// project wrote.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/board.h"
#include "board/makemove.h"
#include "board/notation.h"
#include "board/san.h"
#include "search/newgame.h"

struct BookRecord {
  uint64_t key;
  uint32_t move;
  bool operator==(const BookRecord&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const BookRecord& r) {
  Move m;
  m.id = r.move;
  return os << std::hex << r.key << std::dec << ":" << (r.move ? MoveToText(m) : "none");
}

constexpr size_t BOOK_BYTES_HEADER = 23;
constexpr size_t BOOK_BYTES_RECORD = 16;

// Records of a book file's bytes, little-endian as the format fixes them.
inline std::vector<BookRecord> ParseBookRecords(const std::string& bytes) {
  std::vector<BookRecord> records;
  for (size_t at = BOOK_BYTES_HEADER; at + BOOK_BYTES_RECORD <= bytes.size(); at += BOOK_BYTES_RECORD) {
    BookRecord r{0, 0};
    for (int i = 7; i >= 0; --i) r.key = (r.key << 8) | static_cast<unsigned char>(bytes[at + i]);
    for (int i = 11; i >= 8; --i) r.move = (r.move << 8) | static_cast<unsigned char>(bytes[at + i]);
    records.push_back(r);
  }
  return records;
}

// The records of the games (coordinate moves), each replayed from the
// initial position. A move the board does not take shows as move 0.
inline std::vector<BookRecord> ExpectedRecords(const std::vector<std::vector<std::string>>& games) {
  std::vector<BookRecord> records;
  for (const auto& game : games) {
    NewGame(0);
    for (const std::string& text : game) {
      Move m = MatchMoveText(text.c_str());
      records.push_back({board_key, m.id});
      if (m.id == 0 || !MakeMove(m)) {
        records.back().move = 0;
        break;
      }
    }
  }
  NewGame(0);
  return records;
}

// Each game's first plies: what a ply limit of `ply_limit` keeps.
inline std::vector<std::vector<std::string>> FirstPlies(std::vector<std::vector<std::string>> games,
                                                        int ply_limit) {
  size_t keep = ply_limit < 0 ? 1 : static_cast<size_t>(ply_limit) + 1;
  for (auto& game : games)
    if (game.size() > keep) game.resize(keep);
  return games;
}

constexpr char PGN_EXTRACT[] = "/usr/games/pgn-extract";

// The games of a PGN file as pgn-extract reads them, in coordinate moves
// (its UCI output: e2e4, e1g1, e7e8q), one game per line. Empty games are
// left out: they give no record.
inline std::vector<std::vector<std::string>> PgnExtractGames(const std::string& pgn_path) {
  std::vector<std::vector<std::string>> games;
  std::string command = std::string(PGN_EXTRACT) + " -s --notags --noresults --nocomments -w 1000000 -Wuci '" +
                        pgn_path + "' 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return games;
  std::string text;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) text.append(chunk, n);
  pclose(pipe);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<std::string> game;
    for (std::string w; words >> w;)
      if (w != "*") game.push_back(w);
    if (!game.empty()) games.push_back(game);
  }
  return games;
}
