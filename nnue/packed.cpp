/*
 * Packs the engine's current position into a 32-byte record and reads files of such records back
 * with every record checked. PackCurrentPosition takes the position from the engine's global
 * board, side and fifty, so these must describe the wanted position when it is called;
 * SetPackedResult can fill in the result later. On the reading side, CheckedLength validates the
 * header, the callers turn the length into a record count, and ReadRecords loads that many and
 * passes each through UnpackPosition.
 */
#include "nnue/packed.h"

#include <cstring>
#include <unistd.h>

#include "board/board.h"
#include "search/search.h"

static const char HEADER_MAGIC[8] = {'V', 'N', 'H', 'N', 'N', 'U', 'E', '1'};
static constexpr int OCCUPIED_AT = 0;
static constexpr int CODES_AT = 8;
static constexpr int SCORE_AT = 24;
static constexpr int RESULT_AT = 26;
static constexpr int SIDE_AT = 27;
static constexpr int FIFTY_AT = 28;
static constexpr int PLY_AT = 29;
static constexpr int LAST_BYTE = 31;
static constexpr int PIECES_PER_COLOR = 6;
// Bits 0-7 and 56-63, the squares where UnpackPosition refuses a pawn.
static constexpr uint64_t FIRST_AND_LAST_RANKS = 0xFF000000000000FFULL;

static void PutLittle(uint8_t* at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

static uint64_t GetLittle(const uint8_t* at, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(at[i]) << (8 * i);
  return value;
}

// Two codes share a byte, the even index in the low half: a byte 0x71 at CODES_AT holds code 1 for
// index 0 and code 7 for index 1.
static int CodeAt(const PackedPosition& record, int index) {
  uint8_t byte = record.bytes[CODES_AT + index / 2];
  return index % 2 == 0 ? byte & 0xF : byte >> 4;
}

// The board may hold at most 32 pieces, since the codes have 16 bytes before the score begins.
PackedPosition PackCurrentPosition(int white_score, int result, int game_ply) {
  // Zeroing matters: codes are OR-ed in below, and UnpackPosition requires unused codes and the
  // last byte to be 0.
  PackedPosition record = {};
  uint64_t occupied = 0;
  int count = 0;
  // Rising squares give the n-th code to the n-th set bit of `occupied`, the pairing
  // UnpackPosition relies on.
  for (int s = 0; s < SQUARE_COUNT; ++s) {
    if (board[s].piece == EMPTY) continue;
    occupied |= 1ULL << s;
    // Pieces count from 1, so a pawn of colour 1 becomes 1 * 6 + 1 - 1 = 6.
    int code = board[s].color * PIECES_PER_COLOR + board[s].piece - 1;
    record.bytes[CODES_AT + count / 2] |= static_cast<uint8_t>(count % 2 == 0 ? code : code << 4);
    ++count;
  }
  PutLittle(record.bytes + OCCUPIED_AT, occupied, 8);
  // The score has to fit in 16 signed bits; -80 is stored as 0xFFB0, bytes B0 FF.
  PutLittle(record.bytes + SCORE_AT, static_cast<uint16_t>(static_cast<int16_t>(white_score)), 2);
  record.bytes[RESULT_AT] = static_cast<uint8_t>(result);
  record.bytes[SIDE_AT] = static_cast<uint8_t>(side);
  // Counters too large for their fields are held at the maximum instead of wrapping round to a
  // small value.
  record.bytes[FIFTY_AT] = static_cast<uint8_t>(fifty > 255 ? 255 : fifty);
  PutLittle(record.bytes + PLY_AT, static_cast<uint64_t>(game_ply > 65535 ? 65535 : game_ply), 2);
  return record;
}

// Changes one byte that PackedBoardKey does not hash, so a record's key stays the same. The range
// is checked only on unpacking.
void SetPackedResult(PackedPosition* record, int result) { record->bytes[RESULT_AT] = static_cast<uint8_t>(result); }

// Fills *out while it checks, so after a false return its contents are partial and must not be
// used.
bool UnpackPosition(const PackedPosition& record, NetPosition* out, std::string* why) {
  uint64_t occupied = GetLittle(record.bytes + OCCUPIED_AT, 8);
  int count = __builtin_popcountll(occupied);
  if (count > PACKED_MAX_PIECES) {
    *why = "more than 32 pieces";
    return false;
  }
  int kings[2] = {0, 0};
  out->piece_count = 0;
  // Clearing the lowest set bit each round visits the squares in rising order while `index`
  // follows the codes.
  for (int index = 0; occupied != 0; ++index, occupied &= occupied - 1) {
    int square = __builtin_ctzll(occupied);
    int code = CodeAt(record, index);
    if (code >= PACKED_PIECE_CODES) {
      *why = "a piece code out of range";
      return false;
    }
    int piece = code % PIECES_PER_COLOR + 1;
    if (piece == KING) ++kings[code / PIECES_PER_COLOR];
    if (piece == PAWN && ((1ULL << square) & FIRST_AND_LAST_RANKS) != 0) {
      *why = "a pawn on the first or last rank";
      return false;
    }
    out->square[out->piece_count] = static_cast<uint8_t>(square);
    out->code[out->piece_count] = static_cast<uint8_t>(code);
    ++out->piece_count;
  }
  // Demanding zeros here leaves one encoding per board, so equal boards have equal bytes for
  // PackedBoardKey to hash.
  for (int index = count; index < PACKED_MAX_PIECES; ++index) {
    if (CodeAt(record, index) != 0) {
      *why = "piece codes after the last piece";
      return false;
    }
  }
  if (kings[0] != 1 || kings[1] != 1) {
    *why = "not one king of each colour";
    return false;
  }
  out->score = static_cast<int16_t>(GetLittle(record.bytes + SCORE_AT, 2));
  out->result = record.bytes[RESULT_AT];
  out->side = record.bytes[SIDE_AT];
  out->fifty = record.bytes[FIFTY_AT];
  out->game_ply = static_cast<int>(GetLittle(record.bytes + PLY_AT, 2));
  if (IsMateScore(out->score)) {
    *why = "a mate score";
    return false;
  }
  // These fields come from unsigned bytes, so checking the upper bound is enough.
  if (out->result > RESULT_WHITE_WON || out->side > BLACK || record.bytes[LAST_BYTE] != 0) {
    *why = "a result, side or spare byte out of range";
    return false;
  }
  return true;
}

uint64_t PackedBoardKey(const PackedPosition& record) {
  // FNV-1a over the board and the mover, then a final mix.
  uint64_t hash = 0xcbf29ce484222325ULL;
  // Stops before the score, so the hash takes in the occupied squares and the codes, bytes 0 to
  // 23; the side byte is added separately.
  for (int i = 0; i < SCORE_AT; ++i) hash = (hash ^ record.bytes[i]) * 0x100000001b3ULL;
  hash = (hash ^ record.bytes[SIDE_AT]) * 0x100000001b3ULL;
  // Multiplication carries only upwards, so the low bits have not yet felt the high ones. The
  // shifts bring high bits down, which matters to a table indexed by the low bits.
  hash ^= hash >> 31;
  hash *= 0x7fb5d329728ea185ULL;
  hash ^= hash >> 27;
  return hash;
}

// Writes at the file's current position, so it must come before the first record. The zeroed
// buffer supplies bytes 12-15, which CheckedLength requires to be 0.
void WritePackedHeader(std::FILE* file) {
  uint8_t header[PACKED_HEADER_BYTES] = {};
  std::memcpy(header, HEADER_MAGIC, sizeof HEADER_MAGIC);
  PutLittle(header + 8, PACKED_RECORD_BYTES, 4);
  std::fwrite(header, 1, sizeof header, file);
}

static std::string At(const std::string& path, long long offset, const std::string& what) {
  return path + ": " + what + " at byte offset " + std::to_string(offset);
}

// The header's check and the file's length; -1 on a fault.
static long long CheckedLength(const std::string& path, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = path + ": cannot be read";
    return -1;
  }
  uint8_t header[PACKED_HEADER_BYTES];
  // The result is judged only after the file is closed, so the error returns below have nothing
  // left to release.
  size_t got = std::fread(header, 1, sizeof header, file);
  std::fseek(file, 0, SEEK_END);
  long long length = std::ftell(file);
  std::fclose(file);
  if (got != sizeof header) {
    *error = At(path, static_cast<long long>(got), "a header cut short");
    return -1;
  }
  if (std::memcmp(header, HEADER_MAGIC, sizeof HEADER_MAGIC) != 0) {
    *error = At(path, 0, "not a file of packed positions (or another version of the format)");
    return -1;
  }
  if (GetLittle(header + 8, 4) != PACKED_RECORD_BYTES || GetLittle(header + 12, 4) != 0) {
    *error = At(path, 8, "a record size other than 32");
    return -1;
  }
  return length;
}

// A file of 86 bytes has a body of 70, hence 2 records ending at byte 80 and 6 bytes left over.
// Those are refused, or truncated away with `cut_partial`.
long long CheckPackedFile(const std::string& path, bool cut_partial, std::string* error) {
  long long length = CheckedLength(path, error);
  if (length < 0) return -1;
  long long body = length - PACKED_HEADER_BYTES;
  long long records = body / PACKED_RECORD_BYTES;
  long long whole_end = PACKED_HEADER_BYTES + records * PACKED_RECORD_BYTES;
  // Cleared so that a non-empty message beside a count of 0 or more means that a tail was cut off.
  error->clear();
  if (whole_end != length) {
    std::string cut = std::to_string(length - whole_end) + " bytes of a record cut short";
    if (!cut_partial) {
      *error = At(path, whole_end, cut);
      return -1;
    }
    if (truncate(path.c_str(), whole_end) != 0) {
      *error = At(path, whole_end, cut + ", which cannot be cut off");
      return -1;
    }
    *error = At(path, whole_end, cut + " were cut off");
  }
  return records;
}

// Reads and checks the first `records` records.
static bool ReadRecords(const std::string& path, long long records, std::vector<PackedPosition>* out,
                        std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = path + ": cannot be read";
    return false;
  }
  std::fseek(file, PACKED_HEADER_BYTES, SEEK_SET);
  // Records are appended; each failure after the resize shrinks the vector back to this size,
  // keeping what the caller already had.
  size_t first = out->size();
  out->resize(first + static_cast<size_t>(records));
  // A PackedPosition is nothing but its 32 bytes, so records can be read straight into the vector.
  size_t got = std::fread(out->data() + first, PACKED_RECORD_BYTES, static_cast<size_t>(records), file);
  std::fclose(file);
  if (got != static_cast<size_t>(records)) {
    out->resize(first);
    *error = At(path, PACKED_HEADER_BYTES + static_cast<long long>(got) * PACKED_RECORD_BYTES, "a read that failed");
    return false;
  }
  NetPosition position;
  std::string why;
  for (size_t i = first; i < out->size(); ++i) {
    if (!UnpackPosition((*out)[i], &position, &why)) {
      // The offset counts from this file's first record, not from the start of the vector: a fault
      // in the third record gives 16 + 2 * 32 = 80.
      long long offset = PACKED_HEADER_BYTES + static_cast<long long>(i - first) * PACKED_RECORD_BYTES;
      out->resize(first);
      *error = At(path, offset, "a record with " + why);
      return false;
    }
  }
  return true;
}

bool ReadPackedFile(const std::string& path, std::vector<PackedPosition>* out, std::string* error) {
  long long records = CheckPackedFile(path, false, error);
  // Without a valid count nothing is read, and the message from CheckPackedFile stands.
  return records >= 0 && ReadRecords(path, records, out, error);
}

bool ReadGrowingPackedFile(const std::string& path, std::vector<PackedPosition>* out, std::string* error) {
  long long length = CheckedLength(path, error);
  if (length < 0) return false;
  error->clear();
  // The division drops a partial last record, and the count is fixed here, so records appended
  // later are not read in this call.
  return ReadRecords(path, (length - PACKED_HEADER_BYTES) / PACKED_RECORD_BYTES, out, error);
}
