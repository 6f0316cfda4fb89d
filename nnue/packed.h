// The training positions of the evaluation net, packed 32 bytes each.
//
// A file is a 16-byte header, then whole records:
//
//   header  bytes 0-7   "VNHNNUE1" (the format's name and version)
//           bytes 8-11  the record size, 32, little-endian
//           bytes 12-15 zero
//   record  bytes 0-7   the occupied squares, bit s for square s (a1 = 0,
//                       h8 = 63), little-endian
//           bytes 8-23  one 4-bit code per occupied square in rising square
//                       order, the low half of each byte first: colour * 6
//                       + piece - 1 (white pawn 0 .. white king 5, black
//                       pawn 6 .. black king 11); the codes after the last
//                       piece are 0
//           bytes 24-25 the mover's searched score, as white sees it, in
//                       points (a pawn is 80), signed little-endian; never a
//                       mate score
//           byte  26    the game's result: 0 black won, 1 draw, 2 white won
//           byte  27    the side to move: 0 white, 1 black
//           byte  28    the half-moves since the last capture or pawn move
//           bytes 29-30 the ply of the game, little-endian
//           byte  31    zero
//
// A reader refuses a file whose header is not this one, whose length is not
// a whole number of records, or any record that no position can have (no
// king or two of one colour, a pawn on the first or last rank, more than 32
// pieces, a code out of range, a mate score); the message names the file and
// the byte offset where it went wrong.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr int PACKED_HEADER_BYTES = 16;
constexpr int PACKED_RECORD_BYTES = 32;
constexpr int PACKED_MAX_PIECES = 32;
constexpr int PACKED_PIECE_CODES = 12;
constexpr int RESULT_BLACK_WON = 0;
constexpr int RESULT_DRAW = 1;
constexpr int RESULT_WHITE_WON = 2;

struct PackedPosition {
  uint8_t bytes[PACKED_RECORD_BYTES];
};

// One position as the net reads it: the pieces with their squares.
struct NetPosition {
  int piece_count;
  uint8_t square[PACKED_MAX_PIECES];
  uint8_t code[PACKED_MAX_PIECES];  // colour * 6 + piece - 1
  int side;                         // 0 white, 1 black
  int score;                        // white's point of view
  int result;                       // RESULT_*
  int fifty;
  int game_ply;
};

// The engine's current position with its search score (white's point of
// view) and the game's result.
PackedPosition PackCurrentPosition(int white_score, int result, int game_ply);
// Sets the result of a record packed before the game ended.
void SetPackedResult(PackedPosition* record, int result);
// Unpacks a record; false, with the reason, when it is no position.
bool UnpackPosition(const PackedPosition& record, NetPosition* out, std::string* why);
// The same board and mover, whatever the score, result and counters: for
// finding a position twice.
uint64_t PackedBoardKey(const PackedPosition& record);

void WritePackedHeader(std::FILE* file);
// Checks an open file's header and length: its record count, or -1 with
// the message (file name, offset, reason) in *error. With `cut_partial`, a
// partial last record is cut off the file instead (the generator's own
// file after it was stopped mid-write), and said so in *error.
long long CheckPackedFile(const std::string& path, bool cut_partial, std::string* error);
// Reads every record of a file, checking each; false with the message on
// the first fault, and nothing appended.
bool ReadPackedFile(const std::string& path, std::vector<PackedPosition>* out, std::string* error);
// The same for a file that its generator may still be appending to: the
// whole records it holds at the time of the call, a partial last record
// left alone (neither refused nor cut off).
bool ReadGrowingPackedFile(const std::string& path, std::vector<PackedPosition>* out, std::string* error);
