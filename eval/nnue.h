// The evaluation net: the accumulators a search keeps per ply, their
// refresh from the position and their update by a move, and the score.
//
// One net is in use at a time, shared read-only by every search thread. It
// starts as the net built into the program; LoadNetFile replaces it, and
// must not be called while a search runs. After a change of net every
// accumulator must be refreshed: its width may have changed too.
#pragma once

#include <cstdint>
#include <string>

#include "board/defs.h"
#include "eval/nnue_file.h"

// The sums of both perspectives (WHITE, BLACK); only the first
// NetHiddenSize() values of each are used.
struct NetAccumulator {
  alignas(64) int16_t values[2][MAX_NET_HIDDEN];
};

// What a move does to the pieces, read from the position before it is
// made: the mover leaves `from` and `placed` arrives on `to`; a captured
// piece leaves `captured_square`; a castle's rook goes from `rook_from` to
// `rook_to`. In a Chess960 castle `to` is the king's square after the
// castle, which may be the rook's start (and the rook's end the king's).
struct NetMoveChange {
  int color;
  int piece;
  int from;
  int to;
  int placed;
  int captured;  // EMPTY when nothing is taken
  int captured_square;
  int rook_from;  // -1 when the move is no castle
  int rook_to;
};

// The change `move` makes in the current position (call before making it).
NetMoveChange DescribeNetMove(Move move);

// The input a piece of `color`, code `piece` (PAWN..KING) on `square` is,
// seen from `perspective`.
int NetFeatureIndex(int perspective, int color, int piece, int square);

// The accumulator of the current position, from scratch.
void RefreshNetAccumulator(NetAccumulator* acc);
// One piece appears on or leaves a square, in both perspectives.
void AddNetFeature(NetAccumulator* acc, int color, int piece, int square);
void RemoveNetFeature(NetAccumulator* acc, int color, int piece, int square);
// The child's accumulator is the parent's with the move applied; the parent
// is left as it was, so a stack of accumulators, one per ply, needs nothing
// on take back. A null move is a plain copy of the parent.
void ApplyMoveToAccumulator(const NetAccumulator& parent, NetAccumulator* child, const NetMoveChange& change);

// The score in points (a pawn is 80) for `side_to_move`. Not bounded to the
// search's score range: a net may say anything its weights allow.
int EvaluateNet(const NetAccumulator& acc, int side_to_move);

// The same operations in plain C++, with the same results bit for bit;
// the functions above use the vector code where it was built.
void RefreshNetAccumulatorPortable(NetAccumulator* acc);
void ApplyMoveToAccumulatorPortable(const NetAccumulator& parent, NetAccumulator* child, const NetMoveChange& change);
int EvaluateNetPortable(const NetAccumulator& acc, int side_to_move);
// Whether the program was built with the AVX2 code.
bool NetUsesAvx2();

// Replaces the net in use by the file at `path`; on failure keeps the net
// in use and sets `error` to the file's name and the reason.
bool LoadNetFile(const char* path, std::string* error);
// The same for a file image in memory, named `name` in messages and in
// NetDescription ("built-in net" when `name` is null).
bool LoadNetImage(const uint8_t* data, size_t size, const char* name, std::string* error);
// Goes back to the net built into the program.
void UseBuiltInNet();

int NetHiddenSize();
// How the net in use was made, as its file tells it.
const char* NetProvenance();
// "built-in net varnholt-<checksum> (768x<N>x2)" or "net file <path> ...".
const char* NetDescription();
// The net in use as a file name: the path it was read from, or, for the
// built-in net, BuiltInNetName(), "<built-in>", which names no file: an
// interface that sends it back asks for the built-in net.
const char* NetFileName();
const char* BuiltInNetName();
