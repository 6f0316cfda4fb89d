// Plain string matching for the tests that pick numbers and words out of the
// program's output. GCC's <regex> floods the sanitizer build with false
// -Wmaybe-uninitialized warnings, so the tests read the text by hand.
#pragma once

#include <cctype>
#include <string>
#include <vector>

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Any of the blanks a regular expression's \s stands for.
inline bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Where the run of digits from `at` ends; `at` when there is none.
inline size_t DigitsEnd(const std::string& text, size_t at) {
  while (at < text.size() && IsDigit(text[at])) ++at;
  return at;
}

// Where a number from `at`, perhaps with a minus before its digits, ends;
// `at` when there is none.
inline size_t SignedNumberEnd(const std::string& text, size_t at) {
  const size_t digits = at < text.size() && text[at] == '-' ? at + 1 : at;
  const size_t end = DigitsEnd(text, digits);
  return end == digits ? at : end;
}

// Where the run of characters other than blanks from `at` ends.
inline size_t WordEnd(const std::string& text, size_t at) {
  while (at < text.size() && !IsSpace(text[at])) ++at;
  return at;
}

// Whether `part` stands in `text` at `at`.
inline bool At(const std::string& text, size_t at, const std::string& part) {
  return text.compare(at, part.size(), part) == 0;
}

// Every run of digits that stands between `before` and `after`, left to
// right; the search for the next goes on after the last one's `after`.
inline std::vector<std::string> DigitsBetween(const std::string& text, const std::string& before,
                                              const std::string& after) {
  std::vector<std::string> found;
  size_t at = text.find(before);
  while (at != std::string::npos) {
    const size_t digits = at + before.size();
    const size_t end = DigitsEnd(text, digits);
    if (end > digits && At(text, end, after)) {
      found.push_back(text.substr(digits, end - digits));
      at = text.find(before, end + after.size());
    } else {
      at = text.find(before, at + 1);
    }
  }
  return found;
}

// The first signed number that stands right after `before`, as text; ""
// when there is none.
inline std::string NumberAfter(const std::string& text, const std::string& before) {
  for (size_t at = text.find(before); at != std::string::npos; at = text.find(before, at + 1)) {
    const size_t number = at + before.size();
    const size_t end = SignedNumberEnd(text, number);
    if (end > number) return text.substr(number, end - number);
  }
  return "";
}
