// The evaluation net's file, as the trainer writes it, and the integer
// evaluation that the engine computes from it.
//
// The net is (768 -> N) x 2 -> 1: each perspective's accumulator is the
// feature bias plus the feature weights of its active features, the side to
// move's accumulator comes first, then squared clipped ReLU and one output.
//
// File (little-endian):
//   bytes 0-7   "VNHNET01"
//   u32 N, u32 QA (255), u32 QB (64), u32 SCALE (320)
//   int16 feature_weights[768][N]  (row by feature index)
//   int16 feature_bias[N]
//   int16 output_weights[2N]  (the side to move's half first)
//   int32 output_bias
//   u32 provenance length L, then L bytes of UTF-8 text
//   u64 FNV-1a-64 checksum of every byte before it
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The format's constants (NET_FEATURES, NET_QA, NET_QB, NET_SCALE, the
// hidden sizes, the magic), one definition shared with the engine's reader.
#include "eval/nnue_file.h"
#include "nnue/packed.h"

constexpr int NET_MIN_HIDDEN = NET_HIDDEN_STEP;

// The feature of a piece (colour, type pawn 0 .. king 5, square a1 = 0) as
// perspective `perspective` sees it: its own pieces first, the board turned
// for black, so that a position and its colour mirror share one net.
inline int PieceFeature(int perspective, int color, int type, int square) {
  return (color == perspective ? 0 : 384) + type * 64 + (perspective == 0 ? square : square ^ 56);
}

// Both perspectives' features of a position: count entries each.
struct NetFeatures {
  int count;
  int side;
  uint16_t index[2][PACKED_MAX_PIECES];  // [perspective][piece]
};
void FeaturesOf(const NetPosition& position, NetFeatures* out);

bool NetHiddenSupported(int hidden);

struct QuantisedNet {
  int hidden = 0;
  std::vector<int16_t> feature_weights;  // NET_FEATURES * hidden
  std::vector<int16_t> feature_bias;     // hidden
  std::vector<int16_t> output_weights;   // 2 * hidden
  int32_t output_bias = 0;
  std::string provenance;
};

// The file's bytes; the net must have a supported size.
std::vector<uint8_t> EncodeNet(const QuantisedNet& net);
// Checks and decodes a file's bytes; false with "<name>: <reason>" (and the
// byte offset where one applies) in *error.
bool DecodeNet(const std::vector<uint8_t>& bytes, const std::string& name, QuantisedNet* net, std::string* error);
// Writes through a temporary file and a rename, so that a reader never sees
// half a net.
bool WriteNetFile(const std::string& path, const QuantisedNet& net, std::string* error);
bool ReadNetFile(const std::string& path, QuantisedNet* net, std::string* error);

// The integer evaluation: points (a pawn is 80) from the side to move's
// point of view.
int QuantisedScore(const QuantisedNet& net, const NetFeatures& features);
