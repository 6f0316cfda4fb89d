// The evaluation net's training positions: the packed records against the
// boards they came from, the reader's refusals by file and offset, and the
// generator end to end (every record a quiet, legal, scored position, kept
// once, and a second run going on from the first).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/board.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "engine_setup.h"
#include "nnue/packed.h"
#include "search/search.h"

namespace {

namespace fs = std::filesystem;

fs::path FreshFolder(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("varnholt-nnue-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void WriteRecords(const fs::path& path, const std::vector<PackedPosition>& records) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  WritePackedHeader(file);
  std::fwrite(records.data(), PACKED_RECORD_BYTES, records.size(), file);
  std::fclose(file);
}

// A FEN of a record's board and mover, for setting the engine up on it.
std::string FenOf(const NetPosition& p) {
  const char letters[] = "PNBRQKpnbrqk";
  char grid[64];
  for (char& c : grid) c = 0;
  for (int i = 0; i < p.piece_count; ++i) grid[p.square[i]] = letters[p.code[i]];
  std::string fen;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      char c = grid[rank * 8 + file];
      if (c == 0) {
        ++empty;
        continue;
      }
      if (empty > 0) fen += std::to_string(empty);
      empty = 0;
      fen += c;
    }
    if (empty > 0) fen += std::to_string(empty);
    if (rank > 0) fen += '/';
  }
  return fen + (p.side == WHITE ? " w - - 0 1" : " b - - 0 1");
}

// Positions of every kind the board can hold: promotions to each piece,
// castles, en passant, and a random walk from each start.
std::vector<PackedPosition> WalkedPositions(std::vector<std::string>* fens) {
  const char* starts[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
  };
  std::vector<PackedPosition> out;
  unsigned state = 12345;
  for (const char* start : starts) {
    LoadFenText(start);
    for (int step = 0; step < 60; ++step) {
      out.push_back(PackCurrentPosition(step * 7 - 200, step % 3, hply));
      char fen[FEN_TEXT_SIZE];
      PositionToFen(fen);
      fens->push_back(fen);
      ply = 0;
      GenerateMoves();
      std::vector<Move> legal;
      for (int i = ply_first[0]; i < ply_end[0]; ++i)
        if (IsLegalMove(move_list[i].move)) legal.push_back(move_list[i].move);
      ply = 0;
      if (legal.empty()) break;
      state = state * 1103515245u + 12345u;
      MakeMove(legal[(state >> 16) % legal.size()]);
      ply = 0;
    }
  }
  return out;
}

}  // namespace

// Every record unpacks to the board it was packed from, piece for piece,
// with its score, result and mover; the key tells boards and movers apart.
TEST(NnueData, RecordsUnpackToTheirBoards) {
  InitEngineForTests();
  std::vector<std::string> fens;
  const std::vector<PackedPosition> records = WalkedPositions(&fens);
  ASSERT_GT(records.size(), 150u);
  std::set<uint64_t> keys;
  for (size_t i = 0; i < records.size(); ++i) {
    LoadFenText(fens[i]);
    NetPosition p;
    std::string why;
    ASSERT_TRUE(UnpackPosition(records[i], &p, &why)) << fens[i] << ": " << why;
    int pieces = 0;
    for (int s = 0; s < SQUARE_COUNT; ++s) pieces += board[s].piece != EMPTY;
    ASSERT_EQ(p.piece_count, pieces) << fens[i];
    for (int k = 0; k < p.piece_count; ++k) {
      const BoardSquare& sq = board[p.square[k]];
      EXPECT_EQ(p.code[k], sq.color * 6 + sq.piece - 1) << fens[i] << " square " << int(p.square[k]);
    }
    EXPECT_EQ(p.side, side) << fens[i];
    EXPECT_EQ(p.score, static_cast<int>(i % 60) * 7 - 200);
    EXPECT_EQ(p.result, static_cast<int>(i % 60) % 3);
    keys.insert(PackedBoardKey(records[i]));
  }
  // The walks revisit few boards; a key that ignored the mover or a square
  // would merge many.
  EXPECT_GT(keys.size(), records.size() * 9 / 10);
  PackedPosition rescored = records[5];
  SetPackedResult(&rescored, RESULT_WHITE_WON);
  EXPECT_EQ(PackedBoardKey(rescored), PackedBoardKey(records[5]));
}

// A file is read back whole, or refused with its name and the offset of the
// fault: a foreign header, a record cut short (which the generator's own
// resumption cuts off instead), and records no position can have.
TEST(NnueData, ReaderRefusesBadFilesByNameAndOffset) {
  InitEngineForTests();
  std::vector<std::string> fens;
  const std::vector<PackedPosition> records = WalkedPositions(&fens);
  const fs::path dir = FreshFolder("reader");
  const fs::path good = dir / "good.bin";
  WriteRecords(good, records);
  std::vector<PackedPosition> back;
  std::string error;
  ASSERT_TRUE(ReadPackedFile(good.string(), &back, &error)) << error;
  ASSERT_EQ(back.size(), records.size());
  for (size_t i = 0; i < records.size(); ++i)
    ASSERT_EQ(0, std::memcmp(back[i].bytes, records[i].bytes, PACKED_RECORD_BYTES)) << i;

  struct Case {
    const char* name;
    int record;    // the record to spoil, -1 for the header
    int byte;      // its byte
    int value;     // the new value, -1 to cut the file there instead
    const char* reason;
    long long offset;
  };
  const long long third = PACKED_HEADER_BYTES + 3LL * PACKED_RECORD_BYTES;
  const Case cases[] = {
      {"magic", -1, 3, 'X', "not a file of packed positions", 0},
      {"record size", -1, 8, 16, "record size", 8},
      {"cut short", 3, 20, -1, "bytes of a record cut short", third},
      {"result", 3, 26, 3, "result", third},
      {"side", 3, 27, 2, "side", third},
      {"mate score", 3, 25, 0x27, "mate score", third},  // 0x27xx: 9,984 and up
      {"code", 3, 8, 0xFF, "code out of range", third},
      {"no kings", 3, 8, 0x00, "", third},  // the first two pieces made white pawns
  };
  for (const Case& c : cases) {
    std::vector<PackedPosition> spoilt = records;
    const fs::path path = dir / (std::string(c.name) + ".bin");
    WriteRecords(path, spoilt);
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    const long long at = c.record < 0 ? c.byte : PACKED_HEADER_BYTES + c.record * PACKED_RECORD_BYTES + c.byte;
    if (c.value >= 0) {
      file.seekp(at);
      file.put(static_cast<char>(c.value));
      file.close();
    } else {
      file.close();
      fs::resize_file(path, at);
    }
    std::vector<PackedPosition> read;
    std::string why;
    EXPECT_FALSE(ReadPackedFile(path.string(), &read, &why)) << c.name;
    EXPECT_TRUE(read.empty()) << c.name;
    EXPECT_NE(why.find(path.string()), std::string::npos) << c.name << ": " << why;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    EXPECT_NE(why.find("offset " + std::to_string(c.offset)), std::string::npos) << c.name << ": " << why;
  }
  // The generator's own file, stopped mid-write, loses only the cut record.
  const fs::path cut = dir / "cut short.bin";
  EXPECT_EQ(CheckPackedFile(cut.string(), true, &error), 3) << error;
  EXPECT_NE(error.find("were cut off"), std::string::npos) << error;
  std::vector<PackedPosition> kept;
  EXPECT_TRUE(ReadPackedFile(cut.string(), &kept, &error)) << error;
  EXPECT_EQ(kept.size(), 3u);
  fs::remove_all(dir);
}

// The generator's records are what its games had: legal positions whose
// mover is not in check, scored, each board once, with results of both
// colours; a second run with a larger goal keeps the first run's records
// and adds new ones.
TEST(NnueData, GeneratorKeepsQuietPositionsOnceAndGoesOn) {
  const fs::path dir = FreshFolder("datagen");
  const std::string program = VARNHOLT_NNUE_DATAGEN_BINARY;
  const std::string book = std::string(VARNHOLT_SOURCE_DIR) + "/run/varnholt.vbk";
  auto run = [&](int positions) {
    const std::string command = program + " --out " + dir.string() + " --jobs 2 --nodes 400 --positions " +
                                std::to_string(positions) + " --book " + book + " >/dev/null 2>&1";
    return std::system(command.c_str());
  };
  ASSERT_EQ(run(400), 0);
  std::vector<PackedPosition> first;
  std::string error;
  ASSERT_TRUE(ReadPackedFile((dir / "data-1.bin").string(), &first, &error)) << error;
  ASSERT_GE(first.size(), 200u);
  ASSERT_EQ(run(1200), 0);
  std::vector<PackedPosition> all;
  for (const char* name : {"data-1.bin", "data-2.bin"})
    ASSERT_TRUE(ReadPackedFile((dir / name).string(), &all, &error)) << error;
  ASSERT_GE(all.size(), 1200u);
  for (size_t i = 0; i < first.size(); ++i)
    ASSERT_EQ(0, std::memcmp(all[i].bytes, first[i].bytes, PACKED_RECORD_BYTES)) << i;

  InitEngineForTests();
  std::set<uint64_t> keys;
  int results[3] = {0, 0, 0};
  for (const PackedPosition& record : all) {
    NetPosition p;
    std::string why;
    ASSERT_TRUE(UnpackPosition(record, &p, &why)) << why;
    LoadFenText(FenOf(p));
    EXPECT_FALSE(InCheck(side)) << FenOf(p);
    EXPECT_FALSE(InCheck(xside)) << FenOf(p);
    EXPECT_FALSE(IsMateScore(p.score));
    ++results[p.result];
    EXPECT_TRUE(keys.insert(PackedBoardKey(record)).second) << "a board kept twice: " << FenOf(p);
  }
  EXPECT_GT(results[RESULT_WHITE_WON] + results[RESULT_BLACK_WON], 0);
  fs::remove_all(dir);
}

// The generator's games are played and scored by the evaluation it is told:
// the tapered one unless told, the same games when it is named, other games
// with the net; the classical evaluation and unknown names are refused.
TEST(NnueData, GeneratorPlaysWithTheEvaluationItIsTold) {
  const fs::path dir = FreshFolder("datagen-eval");
  const std::string book = std::string(VARNHOLT_SOURCE_DIR) + "/run/varnholt.vbk";
  auto run = [&](const std::string& name, const std::string& eval_flag) {
    const std::string command = std::string(VARNHOLT_NNUE_DATAGEN_BINARY) + " --out " + (dir / name).string() +
                                " --jobs 1 --nodes 300 --positions 150 --seed 9 --book " + book + eval_flag +
                                " >/dev/null 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  auto bytes = [&](const std::string& name) {
    std::ifstream in(dir / name / "data-1.bin", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  ASSERT_EQ(run("unnamed", ""), 0);
  ASSERT_EQ(run("tapered", " --eval tapered"), 0);
  ASSERT_EQ(run("net", " --eval nnue"), 0);
  ASSERT_GT(bytes("unnamed").size(), PACKED_RECORD_BYTES * 100u);
  EXPECT_EQ(bytes("unnamed"), bytes("tapered"));
  EXPECT_NE(bytes("unnamed"), bytes("net"));
  for (const char* refused : {" --eval classic", " --eval fast", " --eval"})
    EXPECT_EQ(run("refused", refused), 2) << refused;
  fs::remove_all(dir);
}
