// Move text in any position: the first line is a FEN file's contents, every
// word after it is typed at the console in turn. Each word also goes through
// the SAN reader as the book compiler cuts it (7 characters) and through the
// coordinate matcher as the xboard driver passes it.
#include <cstring>
#include <string>

#include "board/board.h"
#include "board/notation.h"
#include "board/san.h"
#include "frontend/console.h"
#include "search/newgame.h"
#include "fuzz_support.h"

static constexpr size_t COMPILER_TOKEN = 7;
static constexpr int MAX_WORDS = 64;

static bool IsSquareText(const char* text) {
  return text[0] >= 'a' && text[0] <= 'h' && text[1] >= '1' && text[1] <= '8';
}

static void CheckSanOutput(const char* out) {
  FUZZ_CHECK(std::memchr(out, 0, COORDINATE_TEXT_SIZE) != nullptr);
  if (out[0] == 0) return;
  FUZZ_CHECK(IsSquareText(out) && IsSquareText(out + 2));
  FUZZ_CHECK(out[5] == 0);
}

static void CheckMatch(const std::string& word) {
  Move move = MatchMoveText(word.c_str());
  if (move.id == 0) return;
  FUZZ_CHECK(IsSquareText(word.c_str()) && IsSquareText(word.c_str() + 2));
  FUZZ_CHECK(move.from == (word[0] - 'a') + 8 * (word[1] - '1'));
  FUZZ_CHECK(move.to == (word[2] - 'a') + 8 * (word[3] - '1'));
  bool generated = false;
  for (int i = ply_first[0]; i < ply_end[0]; ++i)
    if (move_list[i].move.id == move.id) generated = true;
  FUZZ_CHECK(generated);
}

static void TypeWord(const std::string& word) {
  char token[COMPILER_TOKEN + 1] = {};
  std::memcpy(token, word.data(), word.size() < COMPILER_TOKEN ? word.size() : COMPILER_TOKEN);
  char out[COORDINATE_TEXT_SIZE];
  SanToCoordinate(token, out);
  CheckSanOutput(out);
  CheckMatch(word);
  ply = 0;
  char console_word[CONSOLE_WORD_SIZE] = {};
  std::memcpy(console_word, word.data(),
              word.size() < CONSOLE_WORD_SIZE - 1 ? word.size() : CONSOLE_WORD_SIZE - 1);
  EnterMove(console_word);
  FUZZ_CHECK(ply == 0);
  CheckPosition();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InitEngineOnce();
  ResetEngine();
  const uint8_t* end = data + size;
  const uint8_t* line_end = static_cast<const uint8_t*>(std::memchr(data, '\n', size));
  if (line_end == nullptr) line_end = end;
  LoadFEN(MemoryFile(0, data, static_cast<size_t>(line_end - data)));
  CheckPosition();
  std::string word;
  int words = 0;
  for (const uint8_t* p = line_end; p <= end && words < MAX_WORDS; ++p) {
    char c = p < end ? static_cast<char>(*p) : ' ';
    bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
    if (!blank && c != 0) {
      word += c;
      continue;
    }
    if (word.empty()) continue;
    TypeWord(word);
    word.clear();
    ++words;
  }
  return 0;
}
