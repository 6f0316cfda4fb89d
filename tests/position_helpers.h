// Small helpers for the board tests: playing moves by their text, taking a
// snapshot of the whole position, and catching what a call prints.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "position_snapshot.h"

// Everything a made and taken-back move must restore, bit for bit.
using Snapshot = PositionSnapshot;

inline int Sq(const char* text) { return (text[0] - 'a') + 8 * (text[1] - '1'); }

// The generated move that `text` names, as the console finds it.
inline Move Find(const char* text) {
  Move m = MatchMoveText(text);
  ply = 0;
  return m;
}

// Plays one move of the game; fails the test when it is not accepted.
inline void Play(const char* text) {
  Move m = Find(text);
  ASSERT_NE(m.id, 0u) << text << " is not generated";
  ASSERT_EQ(MakeMove(m), 1) << text << " is refused";
  ply = 0;
}

inline std::string Captured(const std::function<void()>& action) {
  testing::internal::CaptureStdout();
  action();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// Makes a legal move of the side to move drawn by `rng` (the generated moves
// shuffled, the first that MakeMove accepts), ply back at 0; false when the
// side to move has none.
inline bool PlayRandomLegalMove(std::mt19937& rng) {
  ply = 0;
  GenerateMoves();
  std::vector<Move> moves;
  for (int j = ply_first[0]; j < ply_end[0]; ++j) moves.push_back(move_list[j].move);
  std::shuffle(moves.begin(), moves.end(), rng);
  bool moved = false;
  for (Move m : moves)
    if (MakeMove(m)) {
      moved = true;
      break;
    }
  ply = 0;
  return moved;
}
