/*
 * Walks the legal move tree depth first on the shared board: each level generates moves for the
 * current ply, makes one, recurses and takes it back before trying the next. PerftRoot plays the
 * first level itself so that it can print a count per move.
 */
#include "board/perft.h"

#include <cstdio>

#include "board/board.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "platform/clock.h"

// The last ply's moves are counted, not made: each counts when make would
// accept it, which IsLegalWithoutMaking answers without moving anything.
uint64_t Perft(int depth) {
  if (depth <= 0) return 1;
  GenerateMoves();
  uint64_t total = 0;
  if (depth == 1) {
    for (int i = ply_first[ply]; i < ply_end[ply]; ++i)
      total += IsLegalWithoutMaking(move_list[i].move);
    return total;
  }
  for (int i = ply_first[ply]; i < ply_end[ply]; ++i) {
    // A refused move gets no TakeBack; only an accepted one is undone.
    if (!MakeMove(move_list[i].move)) continue;
    total += Perft(depth - 1);
    TakeBack();
  }
  return total;
}

void PerftRoot(int depth) {
  if (depth > MAX_PERFT_DEPTH) {
    std::printf("perft depth must be at most %d\n", MAX_PERFT_DEPTH);
    return;
  }
  uint32_t start = CurrentTimeMs();
  uint64_t total = 1;
  ply = 0;
  if (depth > 0) {
    total = 0;
    GenerateMoves();
    for (int i = ply_first[0]; i < ply_end[0]; ++i) {
      Move move = move_list[i].move;
      if (!MakeMove(move)) continue;
      uint64_t count = Perft(depth - 1);
      TakeBack();
      std::printf("%s: %llu\n", MoveToText(move), static_cast<unsigned long long>(count));
      total += count;
    }
  }
  // Unsigned subtraction survives a wrap of the clock: from 4294967290 to 4 is 10 ms.
  double seconds = static_cast<uint32_t>(CurrentTimeMs() - start) / 1000.0;
  // A measured time of zero is rated as 1 ms to avoid dividing by zero.
  double rate = static_cast<double>(total) / (seconds > 0.0 ? seconds : 0.001);
  std::printf("\nNodes: %llu\n", static_cast<unsigned long long>(total));
  std::printf("Time: %.3f s, %.0f nodes/s\n", seconds, rate);
}
