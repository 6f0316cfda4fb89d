/*
 * Checks a FEN text field by field without touching the engine's board. FenProblem splits the
 * text, reads the placement into a local array of letters, and then tests material, side to move,
 * castling, en passant and counters in that order, returning the first problem found. The later
 * checks rely on the earlier ones: castling and en passant look at a placement already known to be
 * complete, with one king a side.
 */
#include "board/fencheck.h"

#include <cstring>

#include "board/chess960.h"
#include "board/defs.h"
#include "platform/text.h"

static constexpr int FEN_FIELDS = 6;
static constexpr int RANKS = 8;
static constexpr int FILES = 8;
static constexpr int MAX_PIECES_PER_SIDE = 16;
static constexpr int MAX_PAWNS_PER_SIDE = 8;
// A field longer than this is no FEN field (the placement is the longest).
static constexpr int FIELD_SIZE = 96;
static constexpr size_t MAX_COUNT_DIGITS = 9;

struct Placement {
  char square[SQUARE_COUNT];  // piece letters, 0 for empty
};


// Splits the text into at most FEN_FIELDS fields; returns their number, or
// -1 when there are more, or a field does not fit.
static int SplitFields(const char* text, char fields[FEN_FIELDS][FIELD_SIZE]) {
  int count = 0;
  const char* p = text;
  for (;;) {
    while (IsBlank(*p)) ++p;
    if (*p == 0) return count;
    if (count == FEN_FIELDS) return -1;
    int length = 0;
    while (*p != 0 && !IsBlank(*p)) {
      // Leaves room for the terminator, so a field holds at most 95 characters.
      if (length == FIELD_SIZE - 1) return -1;
      fields[count][length++] = *p++;
    }
    fields[count][length] = 0;
    ++count;
  }
}

// strchr also finds the string's own terminator, so zero must be ruled out first.
static bool IsPieceLetter(char c) { return c != 0 && std::strchr("pnbrqkPNBRQK", c) != nullptr; }

// Fills the placement from rank 8 downwards, as FEN lists it, and returns the problem or nullptr.
// The index rank * 8 + file matches the engine's squares, a1 = 0.
static const char* ReadPlacement(const char* field, Placement* placement) {
  std::memset(placement->square, 0, sizeof placement->square);
  int rank = RANKS - 1;
  int file = 0;
  for (const char* p = field; *p != 0; ++p) {
    char c = *p;
    if (c == '/') {
      // A rank may close only when exactly full, so "7/" is refused with file at 7.
      if (file != FILES) return "a rank of the placement does not have 8 squares";
      if (rank == 0) return "the placement has more than 8 ranks";
      --rank;
      file = 0;
    } else if (c >= '1' && c <= '8') {
      file += c - '0';
      if (file > FILES) return "a rank of the placement has more than 8 squares";
    } else if (IsPieceLetter(c)) {
      // Tested before the write, so that a ninth piece cannot land on the next rank or past the
      // array.
      if (file >= FILES) return "a rank of the placement has more than 8 squares";
      placement->square[rank * FILES + file] = c;
      ++file;
    } else {
      return "the placement has a character that is no piece, digit or '/'";
    }
  }
  // Catches a text that ends early; the last rank has no '/' after it to check its length.
  if (rank != 0 || file != FILES) return "the placement does not have 8 ranks of 8 squares";
  return nullptr;
}

static int Count(const Placement& placement, char letter) {
  int count = 0;
  for (char c : placement.square) count += c == letter;
  return count;
}

static int CountSide(const Placement& placement, bool white) {
  int count = 0;
  for (char c : placement.square)
    if (c != 0 && (c >= 'A' && c <= 'Z') == white) ++count;
  return count;
}

static const char* CheckMaterial(const Placement& placement) {
  if (Count(placement, 'K') != 1 || Count(placement, 'k') != 1)
    return "each side needs exactly one king";
  if (Count(placement, 'P') > MAX_PAWNS_PER_SIDE || Count(placement, 'p') > MAX_PAWNS_PER_SIDE)
    return "a side has more than 8 pawns";
  if (CountSide(placement, true) > MAX_PIECES_PER_SIDE || CountSide(placement, false) > MAX_PIECES_PER_SIDE)
    return "a side has more than 16 pieces";
  // One pass covers both end ranks, squares 0 to 7 and 56 to 63, for pawns of either colour.
  for (int file = 0; file < FILES; ++file) {
    char first = placement.square[file];
    char last = placement.square[(RANKS - 1) * FILES + file];
    if (first == 'P' || first == 'p' || last == 'P' || last == 'p')
      return "a pawn stands on the first or the last rank";
  }
  return nullptr;
}

static const char* CheckCastling(const char* field) {
  if (std::strcmp(field, "-") == 0) return nullptr;
  for (const char* p = field; *p != 0; ++p) {
    if (std::strchr("KQkq", *p) == nullptr) return "the castling field is not '-' or letters of KQkq";
    // Looks only at the rest of the field, which finds each repeat at its first copy. Order is
    // free: "qK" passes.
    if (std::strchr(p + 1, *p) != nullptr) return "the castling field repeats a letter";
  }
  return nullptr;
}

// The file of the king of the side whose letters are upper case (`white`)
// on its first rank; -1 when it stands elsewhere.
static int BackRankKingFile(const Placement& placement, bool white) {
  int rank = white ? 0 : RANKS - 1;
  for (int file = 0; file < FILES; ++file)
    if (placement.square[rank * FILES + file] == (white ? 'K' : 'k')) return file;
  return -1;
}

// Chess960 rights: X-FEN's KQkq or Shredder-FEN's rook files (A-H white,
// a-h black), at most one per side of each king; a file must hold that
// side's rook on its first rank, with the king there too.
static const char* CheckCastling960(const char* field, const Placement& placement) {
  if (std::strcmp(field, "-") == 0) return nullptr;
  // Indexed by colour, then by wing with 1 for the queen side.
  bool taken[2][2] = {{false, false}, {false, false}};
  for (const char* p = field; *p != 0; ++p) {
    char c = *p;
    if (std::strchr("KQkqABCDEFGHabcdefgh", c) == nullptr)
      return "the castling field is not '-' or letters of KQkq and the rook files";
    if (std::strchr(p + 1, c) != nullptr) return "the castling field repeats a letter";
    bool white = c >= 'A' && c <= 'Z';
    char upper = white ? c : static_cast<char>(c - 'a' + 'A');
    int king_file = BackRankKingFile(placement, white);
    bool queen_side = upper == 'Q';
    if (upper != 'K' && upper != 'Q') {
      int file = upper - 'A';
      int rank = white ? 0 : RANKS - 1;
      // The king's file must be known before the comparison below can tell which wing the rook is
      // on.
      if (king_file < 0 || file == king_file || placement.square[rank * FILES + file] != (white ? 'R' : 'r'))
        return "a castling file names no rook on the first rank beside its king";
      queen_side = file < king_file;
    }
    // Catches two spellings of one right, which the repeated-letter test misses: with the king on
    // e1 and a rook on h1, "KH" marks the white king side twice.
    bool& wing = taken[white ? 0 : 1][queen_side ? 1 : 0];
    if (wing) return "the castling field gives a side two rights on one side of its king";
    wing = true;
  }
  return nullptr;
}

// The square passed over by a pawn that has just moved two squares: the
// pawn in front of it, the square and the pawn's start square behind it
// empty.
static const char* CheckEnPassant(const char* field, bool white_to_move, const Placement& placement) {
  if (std::strcmp(field, "-") == 0) return nullptr;
  if (std::strlen(field) != 2 || field[0] < 'a' || field[0] > 'h' || field[1] < '1' || field[1] > '8')
    return "the en-passant field is not '-' or a square";
  int file = field[0] - 'a';
  int rank = field[1] - '1';
  // Ranks count from 0 here. With White to move, "e6" gives rank 5 and step -1: a black pawn must
  // stand on e5 (36), while e6 (44) and e7 (52) must be empty.
  int expected_rank = white_to_move ? 5 : 2;
  if (rank != expected_rank) return "the en-passant square is not on the rank a pawn just passed";
  int step = white_to_move ? -1 : 1;
  char pawn = white_to_move ? 'p' : 'P';
  if (placement.square[(rank + step) * FILES + file] != pawn || placement.square[rank * FILES + file] != 0 ||
      placement.square[(rank - step) * FILES + file] != 0)
    return "no pawn has just passed the en-passant square";
  return nullptr;
}

// Counts are read as ints: nine digits always fit.
static bool IsCount(const char* field) {
  // An empty field is refused here, because the digit loop would otherwise accept it.
  if (*field == 0 || std::strlen(field) > MAX_COUNT_DIGITS) return false;
  for (const char* p = field; *p != 0; ++p)
    if (*p < '0' || *p > '9') return false;
  return true;
}

// Fields beyond the count are never filled in, so each test on one is guarded by count. The
// returned texts are string literals, which the caller need not free.
const char* FenProblem(const char* text) {
  char fields[FEN_FIELDS][FIELD_SIZE];
  int count = SplitFields(text, fields);
  if (count < 0) return "more than six fields, or a field too long";
  if (count == 0) return "no placement";
  Placement placement;
  const char* problem = ReadPlacement(fields[0], &placement);
  if (problem == nullptr) problem = CheckMaterial(placement);
  if (problem != nullptr) return problem;
  if (count > 1 && std::strcmp(fields[1], "w") != 0 && std::strcmp(fields[1], "b") != 0)
    return "the side to move is not 'w' or 'b'";
  // Without a second field White is to move; the short circuit keeps the unset field from being
  // read.
  bool white_to_move = count < 2 || fields[1][0] == 'w';
  if (count > 2 &&
      (problem = chess960 ? CheckCastling960(fields[2], placement) : CheckCastling(fields[2])) != nullptr)
    return problem;
  if (count > 3 && (problem = CheckEnPassant(fields[3], white_to_move, placement)) != nullptr)
    return problem;
  for (int i = 4; i < count; ++i)
    if (!IsCount(fields[i])) return "a move counter is not a number of at most nine digits";
  return nullptr;
}
