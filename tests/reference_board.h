// Plain versions of the board functions that the engine computes faster,
// written straight from their descriptions: every one scans the 64 squares
// of a copy of the position and knows nothing of the piece sets. The
// equivalence tests hold the engine's answers against these.
#pragma once

#include <cstdint>
#include <vector>

#include "board/defs.h"
#include "position_snapshot.h"

struct RefUndo {
  Move move;
  int captured, castle, ep, fifty;
  uint64_t key;
};

// A copy of the position, with the record of the last make.
struct RefPosition : PositionSnapshot {
  RefUndo last;  // the record the last make wrote
};

// The engine's position as it stands.
RefPosition CopyEnginePosition();

uint64_t RefComputeKey(const RefPosition& p);
int RefFindKing(const RefPosition& p, int color);
// The attacker scan: every piece of `by`, square by square, walks its rays.
int RefSquareAttacked(const RefPosition& p, int target, int by);
int RefInCheck(const RefPosition& p, int color);

// All pseudo-legal moves, or the captures only, in generation order with
// their ordering scores (quiet moves read the engine's history_table).
std::vector<ScoredMove> RefGenerateMoves(const RefPosition& p);
std::vector<ScoredMove> RefGenerateCaptures(const RefPosition& p);

// Makes the move on the copy; 1 when made, 0 when refused (the copy then
// unchanged). `running_key` receives the incrementally kept key of a made
// move, which must equal the recomputed p.key.
int RefMakeMove(RefPosition& p, Move move, uint64_t* running_key);
