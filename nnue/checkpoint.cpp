/*
 * Turns a training run into one byte string and back. The writer builds the whole image in memory,
 * seals it with a checksum and moves it into place by a rename. The reader loads the whole file
 * and tests its magic, its exact length and its checksum, in that order, before it fills the
 * caller's object. Its offsets are written out by hand, so a change to the order or width of the
 * writer's fields must be made in both.
 */
#include "nnue/checkpoint.h"

#include <cstdio>
#include <cstring>

static const char CHECKPOINT_MAGIC[8] = {'V', 'N', 'H', 'C', 'K', 'P', 'T', '1'};
// The magic and the four numbers before the history text: 28 bytes, so the history begins at
// offset 28.
static constexpr size_t FIXED_BYTES = 8 + 4 + 4 + 8 + 4;

static void Put(std::string* bytes, uint64_t value, int count) {
  // Low byte first, whatever the machine's order: 0x0102 in 4 bytes goes out as 02 01 00 00.
  for (int i = 0; i < count; ++i) bytes->push_back(static_cast<char>(value >> (8 * i)));
}

static uint64_t Get(const std::string& bytes, size_t at, int count) {
  uint64_t value = 0;
  // Without the step through uint8_t, a byte of 0x80 or more would be sign-extended where char is
  // signed, and would set every higher bit.
  for (int i = 0; i < count; ++i) value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return value;
}

static uint64_t Checksum(const std::string& bytes, size_t size) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ static_cast<uint8_t>(bytes[i])) * 0x100000001b3ULL;
  return hash;
}

static void PutFloats(std::string* bytes, const std::vector<float>& values) {
  bytes->append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
}

bool WriteCheckpoint(const std::string& path, const Checkpoint& checkpoint, std::string* error) {
  std::string bytes(CHECKPOINT_MAGIC, sizeof CHECKPOINT_MAGIC);
  Put(&bytes, static_cast<uint32_t>(checkpoint.net.hidden), 4);
  Put(&bytes, static_cast<uint32_t>(checkpoint.epochs_done), 4);
  Put(&bytes, checkpoint.adam.step, 8);
  Put(&bytes, checkpoint.history.size(), 4);
  bytes += checkpoint.history;
  PutFloats(&bytes, checkpoint.net.params);
  PutFloats(&bytes, checkpoint.adam.m);
  PutFloats(&bytes, checkpoint.adam.v);
  // The sum is taken before Put appends it, so it covers all the bytes but its own 8.
  Put(&bytes, Checksum(bytes, bytes.size()), 8);
  std::string temporary = path + ".part";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  bool written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Closing flushes what is still buffered, so its failure counts too; it stands first so that a
  // short write still closes the file.
  if (file != nullptr) written = std::fclose(file) == 0 && written;
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    *error = path + ": cannot be written";
    return false;
  }
  return true;
}

static bool ReadAll(const std::string& path, std::string* bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char buffer[1 << 16];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes->append(buffer, got);
  std::fclose(file);
  return true;
}

static void GetFloats(const std::string& bytes, size_t at, size_t count, std::vector<float>* out) {
  out->resize(count);
  // A copy, not a cast: the history's length is arbitrary, so the floats may start at an unaligned
  // offset.
  std::memcpy(out->data(), bytes.data() + at, count * sizeof(float));
}

bool ReadCheckpoint(const std::string& path, Checkpoint* checkpoint, std::string* error) {
  std::string bytes;
  if (!ReadAll(path, &bytes)) {
    *error = path + ": cannot be read";
    return false;
  }
  if (bytes.size() < FIXED_BYTES || bytes.compare(0, 8, CHECKPOINT_MAGIC, 8) != 0) {
    *error = path + ": not a trainer checkpoint of version VNHCKPT1";
    return false;
  }
  int hidden = static_cast<int>(Get(bytes, 8, 4));
  size_t history = Get(bytes, 24, 4);
  size_t params = FloatNet::ParamCount(hidden);
  // With 10 bytes of history and 1000 params: 28 + 10 + 12000 + 8 = 12046.
  size_t expected = FIXED_BYTES + history + 3 * params * sizeof(float) + 8;
  // Only an exact length passes, which keeps the reads below within the bytes.
  if (!NetHiddenSupported(hidden) || bytes.size() != expected) {
    *error = path + ": a checkpoint of " + std::to_string(bytes.size()) + " bytes, not the " +
             std::to_string(expected) + " its header says";
    return false;
  }
  if (Checksum(bytes, expected - 8) != Get(bytes, expected - 8, 8)) {
    *error = path + ": a checksum that does not match the checkpoint's bytes";
    return false;
  }
  // Nothing is stored before this point, so a refused file leaves the caller's checkpoint as it
  // was.
  checkpoint->net.hidden = hidden;
  checkpoint->epochs_done = static_cast<int>(Get(bytes, 12, 4));
  checkpoint->adam.step = Get(bytes, 16, 8);
  checkpoint->history = bytes.substr(FIXED_BYTES, history);
  size_t at = FIXED_BYTES + history;
  GetFloats(bytes, at, params, &checkpoint->net.params);
  GetFloats(bytes, at + params * sizeof(float), params, &checkpoint->adam.m);
  GetFloats(bytes, at + 2 * params * sizeof(float), params, &checkpoint->adam.v);
  return true;
}

bool LooksLikeCheckpoint(const std::string& path) {
  std::string bytes;
  return ReadAll(path, &bytes) && bytes.size() >= 8 && bytes.compare(0, 8, CHECKPOINT_MAGIC, 8) == 0;
}
