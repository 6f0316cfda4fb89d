/*
 * Converts a net between NetParameters and one little-endian byte layout: magic, width,
 * quantisation constants, feature weights, feature biases, output weights, output bias, provenance
 * length and text, then a checksum of all bytes before it. EncodeNet and DecodeNet must agree on
 * this order, and both take their sizes from WeightsEnd and NetFileSize. Decoding checks the
 * header first, because the width in it fixes where every later field lies, then the lengths, then
 * the checksum, and only then fills the caller's parameters. The file functions are thin wrappers
 * that move whole images to and from disk. Failures go through Refuse, which sets the message and
 * returns false.
 */
#include "eval/nnue_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

static constexpr uint64_t FNV_OFFSET_BASIS = 14695981039346656037ULL;
static constexpr uint64_t FNV_PRIME = 1099511628211ULL;
static constexpr size_t CHECKSUM_BYTES = 8;
static constexpr size_t PROVENANCE_LENGTH_BYTES = 4;
// The offsets of the header's fields after the magic.
static constexpr size_t HIDDEN_OFFSET = 8;
static constexpr size_t QA_OFFSET = 12;
static constexpr size_t QB_OFFSET = 16;
static constexpr size_t SCALE_OFFSET = 20;
// The magic's last two bytes are the version.
static constexpr size_t VERSION_OFFSET = 6;

// The vector lengths set here matter to decoding too: GetInt16s reads as many values as its vector
// already holds. The output bias stays 0 from its default initialiser.
NetParameters EmptyNetParameters(int hidden) {
  NetParameters net;
  net.hidden = hidden;
  net.feature_weights.assign(static_cast<size_t>(NET_FEATURES) * hidden, 0);
  net.feature_bias.assign(hidden, 0);
  net.output_weights.assign(2 * static_cast<size_t>(hidden), 0);
  return net;
}

// FNV-1a: each byte is xored in before the multiply, and the product wraps modulo 2^64. Empty
// input gives the offset basis. Any change here makes existing files fail their checksum.
uint64_t Fnv1a64(const uint8_t* data, size_t size) {
  uint64_t hash = FNV_OFFSET_BASIS;
  for (size_t i = 0; i < size; ++i) {
    hash ^= data[i];
    hash *= FNV_PRIME;
  }
  return hash;
}

// Bytes from the start of the file to the provenance length field.
static size_t WeightsEnd(int hidden) {
  // Widened first so that the products are computed in size_t. For hidden 256: 24 + 2 * (196608 +
  // 256 + 512) + 4 = 394780, the last 4 being the output bias.
  size_t n = static_cast<size_t>(hidden);
  return NET_HEADER_BYTES + 2 * (NET_FEATURES * n + n + 2 * n) + 4;
}

size_t NetFileSize(int hidden, size_t provenance_bytes) {
  return WeightsEnd(hidden) + PROVENANCE_LENGTH_BYTES + provenance_bytes + CHECKSUM_BYTES;
}

// Lowest byte first, whatever the machine's own byte order: 320 in 4 bytes becomes 40 01 00 00 in
// hex.
static void PutLittle(std::vector<uint8_t>* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

static uint64_t GetLittle(const uint8_t* data, int bytes) {
  uint64_t value = 0;
  // The cast comes before the shift because a byte promotes only to int, too narrow for the shifts
  // of 32 and more that the 8-byte checksum needs.
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(data[i]) << (8 * i);
  return value;
}

// Negative values travel as two's complement: -2 is written as FE FF.
static void PutInt16s(std::vector<uint8_t>* out, const std::vector<int16_t>& values) {
  for (int16_t v : values) PutLittle(out, static_cast<uint16_t>(v), 2);
}

static void GetInt16s(const uint8_t* data, std::vector<int16_t>* values) {
  for (size_t i = 0; i < values->size(); ++i)
    (*values)[i] = static_cast<int16_t>(static_cast<uint16_t>(GetLittle(data + 2 * i, 2)));
}

// Each vector is written at its own length, while a reader derives the lengths from `hidden`, so a
// wrongly sized vector would shift every field after it.
std::vector<uint8_t> EncodeNet(const NetParameters& net) {
  std::vector<uint8_t> out;
  out.reserve(NetFileSize(net.hidden, net.provenance.size()));
  for (char c : NET_MAGIC) out.push_back(static_cast<uint8_t>(c));
  PutLittle(&out, static_cast<uint32_t>(net.hidden), 4);
  PutLittle(&out, NET_QA, 4);
  PutLittle(&out, NET_QB, 4);
  PutLittle(&out, NET_SCALE, 4);
  PutInt16s(&out, net.feature_weights);
  PutInt16s(&out, net.feature_bias);
  PutInt16s(&out, net.output_weights);
  PutLittle(&out, static_cast<uint32_t>(net.output_bias), 4);
  PutLittle(&out, static_cast<uint32_t>(net.provenance.size()), 4);
  for (char c : net.provenance) out.push_back(static_cast<uint8_t>(c));
  // The hash is computed before PutLittle appends anything, so it covers exactly the bytes in
  // front of it, as DecodeNet expects.
  PutLittle(&out, Fnv1a64(out.data(), out.size()), 8);
  return out;
}

// Returns false so that a caller can report and fail in one statement; `error` must not be null.
static bool Refuse(const std::string& name, const std::string& reason, std::string* error) {
  *error = name + ": " + reason;
  return false;
}

static std::string At(size_t offset) { return " at offset " + std::to_string(offset); }

// Needs at least NET_HEADER_BYTES readable bytes, which DecodeNet checks first. The magic's first
// six bytes are compared apart from the version, so a net of another version gets a message about
// its version instead of "not a net file".
static bool HeaderAcceptable(const uint8_t* data, const std::string& name, std::string* error) {
  if (std::memcmp(data, NET_MAGIC, VERSION_OFFSET) != 0)
    return Refuse(name, "not a net file: no VNHNET magic" + At(0), error);
  if (std::memcmp(data + VERSION_OFFSET, NET_MAGIC + VERSION_OFFSET, 2) != 0)
    return Refuse(name,
                  "unsupported version " + std::string(reinterpret_cast<const char*>(data) + VERSION_OFFSET, 2) +
                      At(VERSION_OFFSET) + " (this engine reads version 01)",
                  error);
  uint64_t hidden = GetLittle(data + HIDDEN_OFFSET, 4);
  // This bounds every size computed from the width later. 48 passes; 24 fails as no multiple of
  // 16, and 1040 as too wide.
  if (hidden == 0 || hidden > MAX_NET_HIDDEN || hidden % NET_HIDDEN_STEP != 0)
    return Refuse(name,
                  "hidden size " + std::to_string(hidden) + At(HIDDEN_OFFSET) + " not supported (a multiple of " +
                      std::to_string(NET_HIDDEN_STEP) + " up to " + std::to_string(MAX_NET_HIDDEN) + ")",
                  error);
  // These scales are compile-time constants in the engine, so a file made with other values would
  // be scored on the wrong scale; it is refused, not converted.
  const struct {
    size_t offset;
    const char* what;
    uint64_t expected;
  } fixed[] = {{QA_OFFSET, "QA", NET_QA}, {QB_OFFSET, "QB", NET_QB}, {SCALE_OFFSET, "SCALE", NET_SCALE}};
  for (const auto& field : fixed) {
    uint64_t value = GetLittle(data + field.offset, 4);
    if (value != field.expected)
      return Refuse(name,
                    std::string(field.what) + " is " + std::to_string(value) + At(field.offset) + ", not " +
                        std::to_string(field.expected),
                    error);
  }
  return true;
}

static std::string Hex64(uint64_t value) {
  // Sixteen digits and the terminating null fit.
  char text[19];
  std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(value));
  return text;
}

bool DecodeNet(const uint8_t* data, size_t size, const std::string& name, NetParameters* net, uint64_t* checksum,
               std::string* error) {
  if (size < NET_HEADER_BYTES)
    return Refuse(name,
                  "truncated: " + std::to_string(size) + " bytes, shorter than the " +
                      std::to_string(NET_HEADER_BYTES) + "-byte header",
                  error);
  if (!HeaderAcceptable(data, name, error)) return false;
  int hidden = static_cast<int>(GetLittle(data + HIDDEN_OFFSET, 4));
  size_t length_at = WeightsEnd(hidden);
  // The length field itself must lie inside the image before it is read.
  if (size < length_at + PROVENANCE_LENGTH_BYTES)
    return Refuse(name,
                  "truncated" + At(size) + ": the weights of hidden size " + std::to_string(hidden) + " need " +
                      std::to_string(length_at + PROVENANCE_LENGTH_BYTES) + " bytes",
                  error);
  uint64_t provenance_bytes = GetLittle(data + length_at, 4);
  // Checked before the length enters the size sum below.
  if (provenance_bytes > MAX_NET_PROVENANCE_BYTES)
    return Refuse(name,
                  "provenance length " + std::to_string(provenance_bytes) + At(length_at) + " exceeds " +
                      std::to_string(MAX_NET_PROVENANCE_BYTES),
                  error);
  size_t expected = NetFileSize(hidden, provenance_bytes);
  if (size < expected)
    return Refuse(name, "truncated" + At(size) + ": the header says " + std::to_string(expected) + " bytes", error);
  // Only an exact size passes, so trailing bytes are refused as well as missing ones.
  if (size > expected)
    return Refuse(name,
                  std::to_string(size - expected) + " bytes past the end" + At(expected) + ": the header says " +
                      std::to_string(expected) + " bytes",
                  error);
  size_t checksum_at = expected - CHECKSUM_BYTES;
  uint64_t stored = GetLittle(data + checksum_at, 8);
  uint64_t computed = Fnv1a64(data, checksum_at);
  if (stored != computed)
    return Refuse(name, "bad checksum" + At(checksum_at) + ": stored " + Hex64(stored) + ", computed " + Hex64(computed),
                  error);

  // Filled apart and moved out at the end, so `net` and `checksum` are written only on success.
  NetParameters read = EmptyNetParameters(hidden);
  const uint8_t* at = data + NET_HEADER_BYTES;
  GetInt16s(at, &read.feature_weights);
  at += 2 * read.feature_weights.size();
  GetInt16s(at, &read.feature_bias);
  at += 2 * read.feature_bias.size();
  GetInt16s(at, &read.output_weights);
  at += 2 * read.output_weights.size();
  read.output_bias = static_cast<int32_t>(static_cast<uint32_t>(GetLittle(at, 4)));
  // `at` still points at the output bias, so the text is located from `length_at`. Taking an
  // explicit length keeps any null bytes in it.
  read.provenance.assign(reinterpret_cast<const char*>(data + length_at + PROVENANCE_LENGTH_BYTES), provenance_bytes);
  *net = std::move(read);
  *checksum = stored;
  return true;
}

bool ReadNetFile(const char* path, NetParameters* net, uint64_t* checksum, std::string* error) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return Refuse(path, std::string("cannot open: ") + std::strerror(errno), error);
  // One byte past the largest file tells a file too long to be a net.
  const size_t largest = NetFileSize(MAX_NET_HIDDEN, MAX_NET_PROVENANCE_BYTES);
  std::vector<uint8_t> bytes(largest + 1);
  // A short count is normal here, since the buffer is larger than any net; only ferror tells a
  // failed read from the end of the file, and it must be asked before fclose.
  size_t size = std::fread(bytes.data(), 1, bytes.size(), file);
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return Refuse(path, "read error", error);
  if (size > largest)
    return Refuse(path, "longer than any net file (" + std::to_string(largest) + " bytes)", error);
  return DecodeNet(bytes.data(), size, path, net, checksum, error);
}

// Opening with "wb" empties an existing file at once, so a failed write does not leave the old net
// in place.
bool WriteNetFile(const char* path, const NetParameters& net, std::string* error) {
  std::vector<uint8_t> bytes = EncodeNet(net);
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return Refuse(path, std::string("cannot create: ") + std::strerror(errno), error);
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Buffered bytes may reach the disk only at fclose, so its failure counts as a failed write even
  // when fwrite took everything.
  if (std::fclose(file) != 0) written = false;
  if (!written) return Refuse(path, "write failed", error);
  return true;
}
