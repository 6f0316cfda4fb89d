/*
 * Converts a quantised net to and from its little-endian byte layout and computes a position's
 * integer score with it. Saving runs through EncodeNet, which appends a checksum, and
 * WriteNetFile. Loading runs from ReadNetFile to DecodeNet, whose header, length and checksum
 * checks must stay in that order because each later one reads at offsets the earlier ones have
 * established. For a score, FeaturesOf turns a position into row indices and QuantisedScore adds
 * up those rows of the net.
 */
#include "nnue/netfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

static constexpr int PIECE_TYPES = 6;
static constexpr int CHECKSUM_BYTES = 8;
static constexpr uint64_t FNV_OFFSET = 0xcbf29ce484222325ULL;
static constexpr uint64_t FNV_PRIME = 0x100000001b3ULL;

// Splits each code into colour and type and stores one row index per perspective. Code 7 on square
// 57 is colour 1, type 1: perspective 0 gets 384 + 64 + 57 = 505, perspective 1 gets 64 + (57 ^
// 56) = 65. Entries from count onwards are left unset.
void FeaturesOf(const NetPosition& position, NetFeatures* out) {
  out->count = position.piece_count;
  out->side = position.side;
  for (int i = 0; i < position.piece_count; ++i) {
    int color = position.code[i] / PIECE_TYPES;
    int type = position.code[i] % PIECE_TYPES;
    for (int perspective = 0; perspective < 2; ++perspective)
      out->index[perspective][i] = static_cast<uint16_t>(PieceFeature(perspective, color, type, position.square[i]));
  }
}

bool NetHiddenSupported(int hidden) {
  return hidden >= NET_MIN_HIDDEN && hidden <= MAX_NET_HIDDEN && hidden % NET_HIDDEN_STEP == 0;
}

// Takes the low `count` bytes, lowest first, whatever the host's byte order: 0x0102 with count 2
// appends 02 01.
static void Put(std::vector<uint8_t>* bytes, uint64_t value, int count) {
  for (int i = 0; i < count; ++i) bytes->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

static uint64_t Get(const uint8_t* at, int count) {
  uint64_t value = 0;
  // The byte is widened before the shift, because the eighth byte moves up by 56 bits, more than
  // an int holds.
  for (int i = 0; i < count; ++i) value |= static_cast<uint64_t>(at[i]) << (8 * i);
  return value;
}

static uint64_t FileChecksum(const uint8_t* data, size_t size) {
  uint64_t hash = FNV_OFFSET;
  // Xor and multiplication by an odd number can both be undone modulo 2^64, so changing a single
  // byte always changes the result.
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * FNV_PRIME;
  return hash;
}

// Where the provenance length stands in a file of `hidden` neurons.
static size_t ProvenanceAt(int hidden) {
  size_t n = static_cast<size_t>(hidden);
  // The int16 arrays take 2 bytes per entry and the final 4 is the output bias. With 768 features
  // and n = 16 that is 2 * 771 * 16 = 24672 bytes of weights after the header, then the bias.
  return NET_HEADER_BYTES + 2 * (NET_FEATURES * n + n + 2 * n) + 4;
}

// The hidden size is the only array dimension stored, so the three vectors must have the sizes it
// implies; the decoder computes its offsets from it alone.
std::vector<uint8_t> EncodeNet(const QuantisedNet& net) {
  std::vector<uint8_t> bytes(NET_MAGIC, NET_MAGIC + sizeof NET_MAGIC);
  Put(&bytes, static_cast<uint32_t>(net.hidden), 4);
  Put(&bytes, NET_QA, 4);
  Put(&bytes, NET_QB, 4);
  Put(&bytes, NET_SCALE, 4);
  for (int16_t w : net.feature_weights) Put(&bytes, static_cast<uint16_t>(w), 2);
  for (int16_t b : net.feature_bias) Put(&bytes, static_cast<uint16_t>(b), 2);
  for (int16_t w : net.output_weights) Put(&bytes, static_cast<uint16_t>(w), 2);
  Put(&bytes, static_cast<uint32_t>(net.output_bias), 4);
  Put(&bytes, static_cast<uint32_t>(net.provenance.size()), 4);
  bytes.insert(bytes.end(), net.provenance.begin(), net.provenance.end());
  // The arguments are evaluated before Put appends anything, so the checksum covers the bytes up
  // to here and not itself.
  Put(&bytes, FileChecksum(bytes.data(), bytes.size()), CHECKSUM_BYTES);
  return bytes;
}

// Returns false so that a check can set the message and fail in one return statement.
static bool Refuse(const std::string& name, const std::string& reason, std::string* error) {
  *error = name + ": " + reason;
  return false;
}

static std::string AtOffset(const std::string& reason, size_t offset) {
  return reason + " at byte offset " + std::to_string(offset);
}

static void ReadInt16s(const uint8_t* at, size_t count, std::vector<int16_t>* out) {
  out->resize(count);
  // The cast restores the sign: bytes FE FF read as 0xFFFE, which becomes -2.
  for (size_t i = 0; i < count; ++i) (*out)[i] = static_cast<int16_t>(Get(at + 2 * i, 2));
}

static bool CheckHeader(const std::vector<uint8_t>& bytes, const std::string& name, std::string* error) {
  if (bytes.size() < sizeof NET_MAGIC || std::memcmp(bytes.data(), NET_MAGIC, sizeof NET_MAGIC) != 0)
    return Refuse(name, AtOffset("not a net file of version VNHNET01", 0), error);
  if (bytes.size() < NET_HEADER_BYTES)
    return Refuse(name, AtOffset("a header cut short", bytes.size()), error);
  uint64_t hidden = Get(bytes.data() + 8, 4);
  // The upper bound is tested on the 64-bit value first, so the cast to int only sees numbers that
  // fit.
  if (hidden > MAX_NET_HIDDEN || !NetHiddenSupported(static_cast<int>(hidden)))
    return Refuse(name, AtOffset("a hidden size of " + std::to_string(hidden) + ", not a multiple of 16 from 16 to 1024", 8),
                  error);
  const uint64_t expected[3] = {NET_QA, NET_QB, NET_SCALE};
  const char* names[3] = {"QA", "QB", "SCALE"};
  for (int i = 0; i < 3; ++i) {
    uint64_t value = Get(bytes.data() + 12 + 4 * i, 4);
    if (value != expected[i])
      return Refuse(name,
                    AtOffset(std::string(names[i]) + " " + std::to_string(value) + " instead of " +
                                 std::to_string(expected[i]),
                             12 + 4 * i),
                    error);
  }
  return true;
}

static bool CheckLength(const std::vector<uint8_t>& bytes, const std::string& name, size_t provenance_at,
                        std::string* error) {
  // The provenance length itself must be present before it can be read below.
  if (bytes.size() < provenance_at + 4)
    return Refuse(name, AtOffset("a file cut short in its weights", bytes.size()), error);
  // The sum is 64 bits wide, so even the largest 32-bit length cannot wrap it round to a small
  // number.
  uint64_t expected = provenance_at + 4 + Get(bytes.data() + provenance_at, 4) + CHECKSUM_BYTES;
  if (bytes.size() < expected)
    return Refuse(name,
                  "a file of " + std::to_string(bytes.size()) + " bytes, shorter than the " +
                      std::to_string(expected) + " its header and provenance length say",
                  error);
  if (bytes.size() > expected)
    return Refuse(name,
                  AtOffset("a file of " + std::to_string(bytes.size()) + " bytes, longer than the " +
                               std::to_string(expected) + " its header and provenance length say",
                           expected),
                  error);
  return true;
}

// *net is written only after the checks have passed, so a refused file leaves the caller's net as
// it was.
bool DecodeNet(const std::vector<uint8_t>& bytes, const std::string& name, QuantisedNet* net, std::string* error) {
  if (!CheckHeader(bytes, name, error)) return false;
  int hidden = static_cast<int>(Get(bytes.data() + 8, 4));
  size_t provenance_at = ProvenanceAt(hidden);
  if (!CheckLength(bytes, name, provenance_at, error)) return false;
  size_t checksum_at = bytes.size() - CHECKSUM_BYTES;
  if (FileChecksum(bytes.data(), checksum_at) != Get(bytes.data() + checksum_at, CHECKSUM_BYTES))
    return Refuse(name, AtOffset("a checksum that does not match the file's bytes", checksum_at), error);
  size_t n = static_cast<size_t>(hidden);
  const uint8_t* at = bytes.data() + NET_HEADER_BYTES;
  net->hidden = hidden;
  ReadInt16s(at, NET_FEATURES * n, &net->feature_weights);
  at += 2 * NET_FEATURES * n;
  ReadInt16s(at, n, &net->feature_bias);
  at += 2 * n;
  ReadInt16s(at, 2 * n, &net->output_weights);
  at += 4 * n;
  net->output_bias = static_cast<int32_t>(Get(at, 4));
  // Steps over the output bias and the provenance length, 4 bytes each.
  at += 8;
  // CheckLength demanded an exact file size, so the distance to the checksum equals the stored
  // provenance length.
  net->provenance.assign(reinterpret_cast<const char*>(at), bytes.data() + checksum_at - at);
  return true;
}

bool WriteNetFile(const std::string& path, const QuantisedNet& net, std::string* error) {
  std::vector<uint8_t> bytes = EncodeNet(net);
  std::string temporary = path + ".part";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return Refuse(temporary, "cannot be written", error);
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands first so that it runs even after a short write; it also reports errors from
  // flushing buffered data.
  written = std::fclose(file) == 0 && written;
  // Until the rename succeeds, a file already at `path` keeps its old contents; on failure only
  // the temporary one is removed.
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return Refuse(path, "cannot be written", error);
  }
  return true;
}

bool ReadNetFile(const std::string& path, QuantisedNet* net, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return Refuse(path, "cannot be read", error);
  std::vector<uint8_t> bytes;
  uint8_t buffer[1 << 16];
  // A read error ends the loop just as the end of the file does; the bytes missing then make
  // DecodeNet refuse the result.
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  std::fclose(file);
  return DecodeNet(bytes, path, net, error);
}

int QuantisedScore(const QuantisedNet& net, const NetFeatures& features) {
  int n = net.hidden;
  std::vector<int32_t> accumulator(2 * static_cast<size_t>(n));
  // Half 0 uses the side to move's indices and half 1 the opponent's, matching the order of
  // output_weights. `side` must be 0 or 1, as it is used as an index.
  int order[2] = {features.side, 1 - features.side};
  int64_t sum = 0;
  for (int half = 0; half < 2; ++half) {
    int32_t* acc = accumulator.data() + static_cast<size_t>(half) * n;
    for (int j = 0; j < n; ++j) acc[j] = net.feature_bias[j];
    for (int i = 0; i < features.count; ++i) {
      const int16_t* row = net.feature_weights.data() + static_cast<size_t>(features.index[order[half]][i]) * n;
      for (int j = 0; j < n; ++j) acc[j] += row[j];
    }
    const int16_t* weights = net.output_weights.data() + static_cast<size_t>(half) * n;
    for (int j = 0; j < n; ++j) {
      int32_t clipped = std::clamp(acc[j], 0, NET_QA);
      // With QA = 255 the product stays within 32 bits: 255 * 255 * 32767 = 2130674175, just under
      // 2^31. Only the running sum needs 64 bits.
      sum += static_cast<int64_t>(clipped * clipped * weights[j]);
    }
  }
  // Squaring put QA in twice; dividing once leaves the scale QA * QB, the one at which output_bias
  // is added.
  int64_t output = sum / NET_QA + net.output_bias;
  // Multiplying before dividing keeps the precision. With 255, 64 and 320, an output of 4080 gives
  // 4080 * 320 / 16320 = 80 points; fractions are dropped towards zero.
  return static_cast<int>(output * NET_SCALE / (NET_QA * NET_QB));
}
