// The weights of the tapered evaluation. Each is a pair: its value in the
// middlegame and in the endgame, in points (pawn = 80, the engine's unit).
// The values themselves are in teval_weights.cpp, the file the tuner
// (tune/) writes; the evaluation reads them by name, and the tuner reads the
// record as one flat array of pairs, in the order of the fields.
#pragma once

#include "board/defs.h"

struct TaperedPair {
  int mg;
  int eg;
};

constexpr int KNIGHT_MOBILITY_SIZE = 9;
constexpr int BISHOP_MOBILITY_SIZE = 14;
constexpr int ROOK_MOBILITY_SIZE = 15;
constexpr int QUEEN_MOBILITY_SIZE = 28;
constexpr int RANKS = 8;

struct TaperedWeights {
  TaperedPair material[PIECE_TYPES];  // by piece code; EMPTY and KING stay 0
  // Piece-square tables, each a diagram seen from white (entry 0 is a8,
  // entry 63 is h1); a white piece on s reads entry s ^ 56, a black one s.
  TaperedPair square[PIECE_TYPES][SQUARE_COUNT];
  // Mobility by the number of squares a piece reaches that hold no piece of
  // its own and no enemy pawn attacks.
  TaperedPair knight_mobility[KNIGHT_MOBILITY_SIZE];
  TaperedPair bishop_mobility[BISHOP_MOBILITY_SIZE];
  TaperedPair rook_mobility[ROOK_MOBILITY_SIZE];
  TaperedPair queen_mobility[QUEEN_MOBILITY_SIZE];
  // Pawn structure; tables by the pawn's rank counted from its own side
  // (0 = its first rank).
  TaperedPair doubled_pawn;
  TaperedPair isolated_pawn;
  TaperedPair backward_pawn;
  TaperedPair unopposed_weak_pawn;  // isolated or backward, no enemy pawn in front
  TaperedPair supported_pawn[RANKS];  // defended by a pawn of its own
  TaperedPair phalanx_pawn[RANKS];    // a pawn of its own beside it
  TaperedPair passed_pawn[RANKS];
  TaperedPair passed_free_path[RANKS];   // nothing stands on its way to promotion
  TaperedPair passed_safe_stop[RANKS];   // no enemy piece attacks the square before it
  TaperedPair passed_own_king[RANKS];    // per step of its own king from that square
  TaperedPair passed_enemy_king[RANKS];  // per step of the enemy king from it
  TaperedPair passed_safe_path[RANKS];   // no enemy piece attacks any square on its way
  TaperedPair rook_behind_passer;        // a rook of its own behind it on its file
  // Not passed, no enemy pawn in front on its file, and at least as many
  // pawns of its own on the neighbouring files beside or behind it as enemy
  // pawns there in front of it.
  TaperedPair candidate_passer[RANKS];
  // King safety. Per square of the enemy king's zone (the king's square and
  // its neighbours) that a piece attacks, by the attacking piece, counted
  // once at least two pieces attack the zone.
  TaperedPair king_zone_attack[PIECE_TYPES];
  // The pawns on the king's file and its neighbours: the own pawn nearest in
  // front of the king by its rank (0: none), the enemy pawn nearest in front
  // by how far it has come from its own side (0: none).
  TaperedPair pawn_shelter[RANKS];
  TaperedPair pawn_storm[RANKS];
  // The squares from which an enemy piece of each kind could give check
  // next move, where no piece or pawn of the king's side guards them.
  TaperedPair safe_check[PIECE_TYPES];
  // Once, by the number of enemy pieces that attack the king's zone (7: that
  // many or more).
  TaperedPair king_attackers[RANKS];
  // The square of the attack on the king (zone squares attacked and safe
  // checks, each weighed by a fixed unit of its piece), over
  // KING_DANGER_DIVISOR: an attack of many pieces is worth more than the sum
  // of its parts.
  TaperedPair king_danger;
  // The same square, again, where the attacking side has no queen.
  TaperedPair king_danger_no_queen;
  // Squares of the king's zone that the enemy attacks and that no pawn,
  // minor piece or rook of the king's side defends.
  TaperedPair weak_zone_square;
  // No pawn of either side on the king's file or its neighbours.
  TaperedPair pawnless_flank;
  // Per step from the king to the nearest pawn of either side.
  TaperedPair king_pawn_distance;
  // By the pawns, knights and bishops of its own in the king's zone (7:
  // that many or more).
  TaperedPair king_defenders[RANKS];
  // Pieces.
  TaperedPair bishop_pair;
  TaperedPair rook_open_file;
  TaperedPair rook_half_open_file;
  TaperedPair rook_seventh_rank;
  TaperedPair knight_outpost;
  TaperedPair bishop_outpost;
  TaperedPair bishop_pawn_colour;   // per pawn of its own on the bishop's colour
  TaperedPair minor_behind_pawn;    // a pawn of either side stands just in front
  TaperedPair minor_king_distance;  // per step from its own king
  TaperedPair rook_queen_file;      // on the file of the enemy queen
  TaperedPair knight_rammed_pawns;  // per knight and pair of pawns blocking each other
  TaperedPair bishop_long_diagonal; // sees two centre squares past every piece but pawns
  TaperedPair knight_pawns;         // per knight and pawn of its own
  TaperedPair rook_pawns;           // per rook and pawn of its own
  // Threats, by the piece attacked.
  TaperedPair threat_by_pawn[PIECE_TYPES];
  TaperedPair threat_by_minor[PIECE_TYPES];
  TaperedPair threat_by_rook[PIECE_TYPES];
  TaperedPair hanging_piece;  // attacked and not defended
  TaperedPair threat_by_king;  // a piece or pawn the king attacks that nothing defends
  // Enemy pieces that a pawn would attack after a push to a square where it
  // cannot be taken for nothing.
  TaperedPair pawn_push_threat;
  // Squares of the centre files, on the second to fourth ranks, that no
  // enemy pawn attacks and no pawn of its own stands on (behind a pawn of
  // its own they count twice).
  TaperedPair space;
  TaperedPair tempo;          // for the side to move
};

constexpr int TAPERED_WEIGHT_COUNT = static_cast<int>(sizeof(TaperedWeights) / sizeof(TaperedPair));
static_assert(sizeof(TaperedWeights) == TAPERED_WEIGHT_COUNT * sizeof(TaperedPair),
              "the weights are pairs and nothing else");

extern const TaperedWeights tapered_weights;
