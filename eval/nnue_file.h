// The evaluation net's file: its fixed shape constants, the parameters it
// carries, and the reader and writer of its bytes. The trainer writes the
// same layout; the engine reads it at start-up (the built-in net) and when
// a net file is asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Inputs: colour relative to the perspective (2) x piece type (6) x square.
constexpr int NET_FEATURES = 768;
// The hidden width the engine can hold, and the step it must come in: the
// vector code works on 16 values at a time.
constexpr int MAX_NET_HIDDEN = 1024;
constexpr int NET_HIDDEN_STEP = 16;
// Quantisation: feature weights and biases are value * QA, output weights
// value * QB, the output bias value * QA * QB. SCALE is the engine's points
// per unit of the float net's output. Output weights rounded to 1/64 cost
// the integer net 5 to 10 points a position on average against the float
// net (hundreds of small errors that do not cancel); at 1/1024 the feature
// weights' rounding is what remains. The output sums take any int16 weight.
constexpr int NET_QA = 255;
constexpr int NET_QB = 1024;
constexpr int NET_SCALE = 320;

constexpr char NET_MAGIC[8] = {'V', 'N', 'H', 'N', 'E', 'T', '0', '1'};
constexpr size_t NET_HEADER_BYTES = 24;
// Longer provenance texts are refused: the text is shown to people, and the
// cap keeps a corrupt length from asking for gigabytes.
constexpr uint32_t MAX_NET_PROVENANCE_BYTES = 1 << 20;

struct NetParameters {
  int hidden = 0;
  std::vector<int16_t> feature_weights;  // NET_FEATURES rows of `hidden`
  std::vector<int16_t> feature_bias;     // hidden
  std::vector<int16_t> output_weights;   // 2 * hidden, the side to move's half first
  int32_t output_bias = 0;
  std::string provenance;
};

// Zeroed parameters of the given width, vectors sized.
NetParameters EmptyNetParameters(int hidden);

uint64_t Fnv1a64(const uint8_t* data, size_t size);
// Total file size for a width and a provenance length.
size_t NetFileSize(int hidden, size_t provenance_bytes);

// The file's bytes, checksum included. The parameters must be sized for
// their width.
std::vector<uint8_t> EncodeNet(const NetParameters& net);
// Reads a whole file image. On failure returns false with `error` set to
// "<name>: <reason>", naming the offset where the fault lies in the file.
// `checksum` receives the stored (and verified) checksum.
bool DecodeNet(const uint8_t* data, size_t size, const std::string& name, NetParameters* net, uint64_t* checksum,
               std::string* error);
// Reads the file at `path` and decodes it; refuses files larger than any
// net file can be before reading them whole.
bool ReadNetFile(const char* path, NetParameters* net, uint64_t* checksum, std::string* error);
bool WriteNetFile(const char* path, const NetParameters& net, std::string* error);
