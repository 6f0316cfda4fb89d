/*
 * Checks that an opening book file is sized, loaded and drawn from correctly. Tests build the
 * file's bytes by hand from a header and records, write them to a temporary file, and then look at
 * the loaded entries, the printed text and the answer of ChooseBookMove. The order matters: the
 * name goes into book_filename first, AllocateBook then makes room, and LoadBook fills it. The
 * book is global state, so the fixture frees it and deletes the file after each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/keys.h"
#include "book/book.h"
#include "engine_setup.h"
#include "frontend/config.h"
#include "search/newgame.h"
#include "position_helpers.h"

namespace {

// The fields of one record in file order, 8 + 4 + 4 = 16 bytes. Bytes turns them into file
// contents; the struct itself is never written out.
struct Record {
  uint64_t key;
  uint32_t move;
  uint32_t reserved;
};

// The text before the version is 18 characters long, so a four-character version fills bytes 18 to
// 21 and the whole header is 23 bytes, without a terminating zero.
std::string Header(const char* version = "3.00") {
  char text[64];
  std::snprintf(text, sizeof text, "[Book IO Version: %s]", version);
  return text;
}

// Shifting out the lowest byte first fixes the order whatever the host's own is: key
// 0x0102030405060708 starts with byte 08.
std::string Bytes(const Record& r) {
  std::string out;
  for (int i = 0; i < 8; ++i) out += static_cast<char>((r.key >> (8 * i)) & 0xFF);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((r.move >> (8 * i)) & 0xFF);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((r.reserved >> (8 * i)) & 0xFF);
  return out;
}

// Writes the book file and names it as the configured book, as start-up
// would; returns its name.
std::string WriteBook(const std::string& contents) {
  // The process id keeps test programs running at the same time apart. TearDown builds the same
  // name again to delete the file, so the two must agree.
  std::string name = "/tmp/varnholt-book-" + std::to_string(getpid()) + ".vbk";
  // The temporary stream is closed at the end of this statement, so the contents are on file
  // before anything reads them.
  std::ofstream(name, std::ios::binary) << contents;
  std::snprintf(book_filename, sizeof book_filename, "%s", name.c_str());
  return name;
}

// Sizes, allocates and loads the book; returns what was printed.
std::string LoadTheBook(const std::string& name, int* loaded = nullptr) {
  // Captured hands back the printed text, so the result of LoadBook leaves through the pointer.
  return Captured([&] {
    AllocateBook();
    int r = LoadBook(name.c_str());
    if (loaded) *loaded = r;
  });
}

uint32_t Id(const char* from, const char* to, int bits) {
  return MakeMoveId(Sq(from), Sq(to), 0, bits).id;
}

// TearDown also runs after tests that wrote no file or have already freed the book: a failed
// remove is ignored, and FreeBook may be called again.
class BookReader : public testing::Test {
 protected:
  void SetUp() override { InitEngineForTests(); }
  void TearDown() override {
    Captured(FreeBook);
    std::remove(("/tmp/varnholt-book-" + std::to_string(getpid()) + ".vbk").c_str());
  }
};

}  // namespace

TEST_F(BookReader, LoadsEveryRecord) {
  std::string contents = Header();
  // Keys start at 1, because a record with key 0 would end the counting of book moves.
  for (int i = 0; i < 10000; ++i) contents += Bytes({static_cast<uint64_t>(i) + 1, 0, 0});
  std::string name = WriteBook(contents);
  int loaded = 0;
  EXPECT_EQ(LoadTheBook(name, &loaded),
            "Openning book memory allocated.\nBook size: 10000\tBook memory footprint: 0.16 MB\n"
            "Opening book " + name + " loaded!\n");
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(book_entries, 10000);
  // The last entry shows that loading went through to the end of the file.
  EXPECT_EQ(OpeningBook[9999].key, 10000u);
  // Loading sets the position's key afresh.
  EXPECT_EQ(board_key, ComputeKey());
}

TEST_F(BookReader, RecordsAreLittleEndian) {
  // Read from the lowest byte up, the move 0x18201C0C is from 0x0C (12, e2), to 0x1C (28, e4),
  // promote 0x20 and bits 0x18. The reserved field is filled with ones to show that it does not
  // leak into the move.
  std::string name = WriteBook(Header() + Bytes({0x0102030405060708ULL, 0x18201C0C, 0xFFFFFFFF}));
  LoadTheBook(name);
  ASSERT_EQ(book_entries, 1);
  EXPECT_EQ(OpeningBook[0].key, 0x0102030405060708ULL);
  EXPECT_EQ(OpeningBook[0].move.from, 0x0C);
  EXPECT_EQ(OpeningBook[0].move.to, 0x1C);
  EXPECT_EQ(OpeningBook[0].move.promote, 0x20);
  EXPECT_EQ(OpeningBook[0].move.bits, 0x18);
}

TEST_F(BookReader, RefusesOtherVersions) {
  // The record fits the current position, so getting no move later shows that the file was
  // refused, not that nothing matched.
  std::string name = WriteBook(Header("2.00") + Bytes({board_key, Id("e2", "e4", 0x18), 0}));
  int loaded = 1;
  std::string out = LoadTheBook(name, &loaded);
  EXPECT_EQ(loaded, 0);
  EXPECT_NE(out.find("Cannot read book file " + name +
                     ". The format is not supported by this version of Varnholt.\n"
                     "Please provide a book with IO version: 3.00\n\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("loaded!"), std::string::npos);
  EXPECT_EQ(book_entries, 0);
  EXPECT_EQ(Captured([] { EXPECT_EQ(ChooseBookMove().id, 0u); }), "");
}

// Only bytes 18 to 21 of the header are looked at.
TEST_F(BookReader, AcceptsAnyHeaderWithTheVersionInPlace) {
  std::string header = std::string(18, '#') + "3.00" + "!";
  std::string name = WriteBook(header + Bytes({board_key, Id("d2", "d4", 0x18), 0}));
  int loaded = 0;
  LoadTheBook(name, &loaded);
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(book_entries, 1);
}

TEST_F(BookReader, DropsATruncatedLastRecord) {
  std::string contents = Header();
  for (int i = 0; i < 3; ++i) contents += Bytes({board_key, Id("e2", "e4", 0x18), 0});
  // Ten bytes hold the whole key and half of the move. The key fits the current position, so
  // storing this piece would make the choice below one from 4 instead of 3.
  contents += Bytes({board_key, Id("d2", "d4", 0x18), 0}).substr(0, 10);
  std::string name = WriteBook(contents);
  std::string out = LoadTheBook(name);
  // The size comes from the length; the half record is not stored.
  EXPECT_NE(out.find("Book size: 4\t"), std::string::npos) << out;
  EXPECT_EQ(book_entries, 3);
  std::string choice = Captured([] { ChooseBookMove(); });
  EXPECT_NE(choice.find(" from 3 possible moves in book.\n"), std::string::npos) << choice;
}

TEST_F(BookReader, MissingOrShortFiles) {
  std::snprintf(book_filename, sizeof book_filename, "%s", "/tmp/no-such-varnholt-book.vbk");
  int loaded = 1;
  EXPECT_EQ(LoadTheBook(book_filename, &loaded),
            "Openning book memory allocated.\nBook size: 1\tBook memory footprint: 0.00 MB\n"
            "Book file /tmp/no-such-varnholt-book.vbk not found.\n");
  EXPECT_EQ(loaded, 0);
  EXPECT_EQ(ChooseBookMove().id, 0u);
  // The missing file still led to an allocation, with room for one entry; it is released before
  // the next one is made.
  Captured(FreeBook);

  // Long enough to size, too short for the header: refused without a word.
  std::string name = WriteBook(Header().substr(0, 20));
  EXPECT_EQ(LoadTheBook(name, &loaded),
            "Openning book memory allocated.\nBook size: 0\tBook memory footprint: 0.00 MB\n");
  EXPECT_EQ(loaded, 0);
  EXPECT_EQ(ChooseBookMove().id, 0u);
}

// Too short for a record: sized at none, loaded as nothing, no book moves,
// and the engine goes on.
TEST_F(BookReader, FileShorterThanOneRecordHoldsNone) {
  // The last text is 21 bytes, longer than a 16-byte record but shorter than the 23-byte header,
  // so it must still count as no entries.
  for (const char* contents : {"", "[Book IO", "[Book IO Version: 3.0"}) {
    WriteBook(contents);
    EXPECT_EQ(BookEntryCount(book_filename), 0) << '"' << contents << '"';
    AllocateBook();
    EXPECT_EQ(book_size, 0);
    EXPECT_EQ(LoadBook(book_filename), 0);
    EXPECT_EQ(book_entries, 0);
    EXPECT_EQ(ChooseBookMove().id, 0u);
    FreeBook();
  }
}

TEST_F(BookReader, ChoosesByWeight) {
  // Playing the move is how the test gets the key of the position after it; NewGame then restores
  // the initial position.
  Play("e2e4");
  uint64_t after_e4 = board_key;
  NewGame(1);
  uint64_t start = board_key;
  const uint32_t e4 = Id("e2", "e4", 0x18);
  const uint32_t d4 = Id("d2", "d4", 0x18);
  std::string contents = Header();
  contents += Bytes({start, e4, 0});
  contents += Bytes({after_e4, Id("e7", "e5", 0x18), 0});
  contents += Bytes({start, d4, 0xABCDEF01});  // reserved bytes mean nothing
  contents += Bytes({start, e4, 7});
  std::string name = WriteBook(contents);
  LoadTheBook(name);
  ASSERT_EQ(book_entries, 4);

  // The seed makes the draws repeatable. Two of the three records for the initial position are e4,
  // so about 2000 of 3000 draws should give it; the bounds below are 1800 and 2190.
  SeedRandom(1);
  int e4_count = 0;
  const int draws = 3000;
  for (int i = 0; i < draws; ++i) {
    Move m;
    std::string out = Captured([&] { m = ChooseBookMove(); });
    ASSERT_TRUE(out == "Choosing move 1 from 3 possible moves in book.\n" ||
                out == "Choosing move 2 from 3 possible moves in book.\n" ||
                out == "Choosing move 3 from 3 possible moves in book.\n")
        << out;
    ASSERT_TRUE(m.id == e4 || m.id == d4);
    // The k-th record for the key, in file order: the second one is d4.
    EXPECT_EQ(m.id == d4, out[14] == '2');
    e4_count += m.id == e4;
  }
  EXPECT_GT(e4_count, draws * 60 / 100);
  EXPECT_LT(e4_count, draws * 73 / 100);

  // A position without records: no move and no message.
  Play("d2d4");
  EXPECT_EQ(Captured([] { EXPECT_EQ(ChooseBookMove().id, 0u); }), "");
}

// A record with key 0 ends the counting pass, as a never-written entry would.
TEST_F(BookReader, ZeroKeyEndsTheCount) {
  // The second record fits the current position and is loaded, but the key 0 in front of it stops
  // the search before it is reached.
  std::string name = WriteBook(Header() + Bytes({0, 0, 0}) +
                               Bytes({board_key, Id("e2", "e4", 0x18), 0}));
  LoadTheBook(name);
  ASSERT_EQ(book_entries, 2);
  EXPECT_EQ(Captured([] { EXPECT_EQ(ChooseBookMove().id, 0u); }), "");
}

// The message comes even when there is no book left to free, as on the second call.
TEST_F(BookReader, FreeAlwaysReports) {
  EXPECT_EQ(Captured(FreeBook), "Book memory freed.\n");
  EXPECT_EQ(Captured(FreeBook), "Book memory freed.\n");
}
