// Static evaluation from the side to move's point of view, pawn = 80.
#pragma once

constexpr int ENDGAME_MATERIAL = 1200;
constexpr int NO_PAWN_RANK = -16843010;  // 0xFEFEFEFE: never within one of a real rank
constexpr int PAWN_FILES = 10;           // files a..h at 1..8, empty sentinels at 0 and 9

extern constinit thread_local int material[2];
extern constinit thread_local int endgame;
extern constinit thread_local int pawn_count[2];
extern constinit thread_local int pawns_on_file[2][PAWN_FILES];
extern constinit thread_local int pawn_rank[2][PAWN_FILES];

// The searches read scores near their mate score (10000) as mates; absurd
// material (nine queens and more) would reach that far. Static scores are
// cut to this, far below the mate scores and far above any position that
// play can reach.
constexpr int STATIC_SCORE_LIMIT = 9000;

inline int ClampStaticScore(int score) {
  return score > STATIC_SCORE_LIMIT ? STATIC_SCORE_LIMIT : score < -STATIC_SCORE_LIMIT ? -STATIC_SCORE_LIMIT : score;
}

int Evaluate();
void ScanPawns();
int PawnStructure(int color);
int KingSafety(int color);
