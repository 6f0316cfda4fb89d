/*
 * Picks moves, scores and names out of the lines an engine sends, and turns a score into
 * centipawns. The readers walk a line with one cursor that the word splitter moves on, so the
 * order of calls is the order of the words. They return false when the leading words are not
 * theirs. A text too long for the caller's buffer is cut short without notice.
 */
#include "selfplay/ucitext.h"

#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/text.h"

// Points into the caller's line and has no ending zero, so the length must go along with the
// pointer.
struct Word {
  const char* start;
  int length;
};

// The word that starts at or after `*cursor`; its length is 0 at the end.
static Word NextWord(const char** cursor) {
  const char* p = *cursor;
  while (*p && IsBlank(static_cast<unsigned char>(*p))) ++p;
  const char* start = p;
  while (*p && !IsBlank(static_cast<unsigned char>(*p))) ++p;
  *cursor = p;
  return Word{start, static_cast<int>(p - start)};
}

static bool WordIs(Word w, const char* text) {
  int n = static_cast<int>(std::strlen(text));
  return w.length == n && std::strncmp(w.start, text, static_cast<size_t>(n)) == 0;
}

// A whole word that is a decimal integer in int's range.
static bool WordToInt(Word w, int* value) {
  // Eleven characters are enough for "-2147483648" and leave room for the ending zero in the
  // buffer.
  if (w.length == 0 || w.length > 11) return false;
  char text[12];
  std::memcpy(text, w.start, static_cast<size_t>(w.length));
  text[w.length] = 0;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  // A lone "-" converts nothing and leaves end on it, so it fails here, as "12x" does.
  if (*end != 0 || errno != 0 || v < INT_MIN || v > INT_MAX) return false;
  *value = static_cast<int>(v);
  return true;
}

bool LineIs(const char* line, const char* word) {
  const char* cursor = line;
  return WordIs(NextWord(&cursor), word);
}

bool ReadBestMove(const char* line, char move[MOVE_WORD_SIZE]) {
  const char* cursor = line;
  if (!WordIs(NextWord(&cursor), "bestmove")) return false;
  Word m = NextWord(&cursor);
  // A bare "bestmove" still returns true, with an empty move text.
  int n = m.length < MOVE_WORD_SIZE - 1 ? m.length : MOVE_WORD_SIZE - 1;
  std::memcpy(move, m.start, static_cast<size_t>(n));
  move[n] = 0;
  return true;
}

bool ReadInfoScore(const char* line, EngineScore* score) {
  const char* cursor = line;
  if (!WordIs(NextWord(&cursor), "info")) return false;
  // Gathered apart from the caller's score, which stays untouched when the line is refused.
  EngineScore found{false, false, 0, 0};
  for (;;) {
    Word w = NextWord(&cursor);
    // The rest of a string or a line of play is text and moves, never keys.
    if (w.length == 0 || WordIs(w, "string") || WordIs(w, "pv")) break;
    int value = 0;
    if (WordIs(w, "multipv")) {
      // "multipv 2" refuses the whole line, so a lesser variation's score is not taken for the
      // main one.
      if (WordToInt(NextWord(&cursor), &value) && value != 1) return false;
    } else if (WordIs(w, "depth")) {
      if (WordToInt(NextWord(&cursor), &value)) found.depth = value;
    } else if (WordIs(w, "score")) {
      Word kind = NextWord(&cursor);
      if ((WordIs(kind, "cp") || WordIs(kind, "mate")) && WordToInt(NextWord(&cursor), &value)) {
        found.known = true;
        found.mate = WordIs(kind, "mate");
        found.value = value;
      }
    }
  }
  if (!found.known) return false;
  *score = found;
  return true;
}

// The size counts the ending zero and must be at least 1.
bool ReadIdName(const char* line, char* name, int size) {
  const char* cursor = line;
  if (!WordIs(NextWord(&cursor), "id") || !WordIs(NextWord(&cursor), "name")) return false;
  while (*cursor && IsBlank(static_cast<unsigned char>(*cursor))) ++cursor;
  int n = 0;
  while (cursor[n] && n < size - 1) ++n;
  while (n > 0 && IsBlank(static_cast<unsigned char>(cursor[n - 1]))) --n;
  std::memcpy(name, cursor, static_cast<size_t>(n));
  name[n] = 0;
  return true;
}

bool ReadOptionName(const char* line, char* name, int size) {
  const char* cursor = line;
  if (!WordIs(NextWord(&cursor), "option") || !WordIs(NextWord(&cursor), "name")) return false;
  int n = 0;
  // A name may have blanks in it ("Clear Hash"); "type" ends it.
  for (Word w = NextWord(&cursor); w.length > 0 && !WordIs(w, "type"); w = NextWord(&cursor)) {
    // Words are joined again by single blanks, however many the engine sent between them.
    if (n > 0 && n < size - 1) name[n++] = ' ';
    for (int i = 0; i < w.length && n < size - 1; ++i) name[n++] = w.start[i];
  }
  name[n] = 0;
  return n > 0;
}

bool SameOptionName(const char* a, const char* b) {
  for (;;) {
    Word x = NextWord(&a);
    Word y = NextWord(&b);
    if (x.length != y.length) return false;
    // The lengths are equal here, so zero means that both names ended together.
    if (x.length == 0) return true;
    if (strncasecmp(x.start, y.start, static_cast<size_t>(x.length)) != 0) return false;
  }
}

// A nearer mate scores further from zero: mate 3 gives MATE_CP - 3, mate -3 gives -MATE_CP + 3.
int ScoreCentipawns(const EngineScore& score) {
  if (!score.mate) return score.value;
  // "mate 0" is given by a side that is mated.
  return score.value > 0 ? MATE_CP - score.value : -MATE_CP - score.value;
}
