// Small helpers for the board tests: playing moves by their text, taking a
// snapshot of the whole position, and catching what a call prints.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "board/board.h"
#include "board/makemove.h"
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
