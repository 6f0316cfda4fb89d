// Memory that the machine cannot give, and inputs far larger than the
// program's buffers: a table or a book too large for the address space ends
// the start-up with its message and exit code 1; a PGN file of 100,000 games
// and a FEN file of megabytes are read in bounded memory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "transcript.h"

namespace {

const char* kIni = "varnholt_5_00.ini";
constexpr long kMiB = 1024L * 1024L;
// Room for the program itself and a small table, far from the sizes asked
// for below.
constexpr long kAddressSpace = 512 * kMiB;

// The sanitizers reserve terabytes of address space for their shadow memory:
// under them a limited address space tests nothing of the program's own.
bool SanitizedBuild() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#else
  return false;
#endif
}

// The part of the output from the start-up's first line on.
std::string FromStartup(const std::string& output) {
  size_t at = output.find(kIni);
  return at == std::string::npos ? output : output.substr(at);
}

// A file of `bytes` bytes that takes no disk space, removed on destruction.
struct SparseFile {
  std::string name;
  explicit SparseFile(long long bytes)
      : name("/tmp/vh-sparse-" + std::to_string(getpid()) + ".vbk") {
    std::filesystem::resize_file(CreateEmpty(), static_cast<std::uintmax_t>(bytes));
  }
  ~SparseFile() { std::remove(name.c_str()); }
  const std::string& CreateEmpty() {
    std::fclose(std::fopen(name.c_str(), "wb"));
    return name;
  }
};

}  // namespace

TEST(ResourceLimits, TableLargerThanTheAddressSpace) {
  if (SanitizedBuild()) GTEST_SKIP() << "address space limits do not apply under the sanitizers";
  // 2000 MB is 83,333,333 entries: a valid size, but not within 512 MiB.
  RunResult run = RunProgramWithMemoryLimit(
      "exit\n", {{kIni, "#TRANSPOSITION_TABLE_MEMORY_MB 2000\n"}}, kAddressSpace);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(FromStartup(run.output),
            "varnholt_5_00.ini found. Loading engine attributes.\n"
            "Transposition table memory allocation failed!!!\n"
            "Book memory freed.\n"
            "Transposition table memory freed.\n");
}

TEST(ResourceLimits, BookLargerThanTheAddressSpace) {
  if (SanitizedBuild()) GTEST_SKIP() << "address space limits do not apply under the sanitizers";
  // 4 GiB of book: 268,435,455 records, an int's worth but not 512 MiB's.
  SparseFile book(4LL * 1024 * kMiB);
  RunResult run = RunProgramWithMemoryLimit(
      "exit\n", {{kIni, "#TRANSPOSITION_TABLE_MEMORY_MB 1\n#OPENING_BOOK_FILENAME " + book.name + "\n"}},
      kAddressSpace);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(FromStartup(run.output),
            "varnholt_5_00.ini found. Loading engine attributes.\n"
            "Transposition table memory allocated.\n"
            "Table size: 41666\tTable memory footprint: 1 MB\n"
            "Opening book memory allocation failed!!!\n"
            "Book memory freed.\n"
            "Transposition table memory freed.\n");
}

// A book of more records than an int counts is refused without asking for
// the memory at all, in any build.
TEST(ResourceLimits, BookWithMoreRecordsThanAnIntCounts) {
  SparseFile book(64LL * 1024 * kMiB);
  RunResult run = RunProgram(
      "exit\n", {{kIni, "#TRANSPOSITION_TABLE_MEMORY_MB 1\n#OPENING_BOOK_FILENAME " + book.name + "\n"}});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("Opening book memory allocation failed!!!\n"
                            "Book memory freed.\n"
                            "Transposition table memory freed.\n"),
            std::string::npos)
      << run.output;
}

// The compiler streams its input and the FEN loader reads a fixed prefix:
// 100,000 games (11 MB) and a 16 MB FEN file are read in a few megabytes, far
// less than either file.
TEST(ResourceLimits, LargeInputsAreReadInBoundedMemory) {
  if (SanitizedBuild()) GTEST_SKIP() << "the sanitizers' allocator makes resident sizes incomparable";
  const std::string game =
      "[Event \"A game among a hundred thousand\"]\n[Site \"Varnholt\"]\n[Round \"1\"]\n"
      "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 1-0\n\n";
  std::string many;
  const int kGames = 100000;
  many.reserve(game.size() * kGames);
  for (int i = 0; i < kGames; ++i) many += game;
  const std::string fen = "4k3/8/8/8/8/8/8/4K3 b - - 0 1";
  const std::string big_fen = fen + std::string(16 * kMiB, ' ') + "\n";
  const std::string ini = "#TRANSPOSITION_TABLE_MEMORY_MB 1\n";
  const std::string input = "makebookpgn\ngames.pgn\nout.vbk\n20\nload\nposition.fen\nzobrist\nexit\n";

  ASSERT_GT(many.size(), static_cast<size_t>(10 * kMiB));
  RunResult small = RunProgram(input, {{kIni, ini}, {"games.pgn", game}, {"position.fen", fen + "\n"}});
  RunResult large = RunProgram(input, {{kIni, ini}, {"games.pgn", many}, {"position.fen", big_fen}});
  ASSERT_EQ(small.exit_code, 0);
  ASSERT_EQ(large.exit_code, 0);
  EXPECT_NE(large.output.find("Successfully parsed 100000 games"), std::string::npos);
  EXPECT_EQ(large.output.find("Assertion"), std::string::npos);
  // Both loaded the same position.
  auto key_line = [](const std::string& out) { return out.substr(out.rfind("Zobrist key:")); };
  EXPECT_EQ(key_line(small.output), key_line(large.output));
  // The program, its libraries and a 1 MB table take under 3 MB.
  ASSERT_GT(large.peak_rss_kb, 0) << "the run ended before its memory could be sampled";
  EXPECT_LT(large.peak_rss_kb, 8 * 1024) << "peak " << large.peak_rss_kb << " kB";
}
