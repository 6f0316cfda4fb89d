#include "tune/tunedata.h"

#include <fstream>

#include "board/attack.h"
#include "board/board.h"
#include "board/fencheck.h"
#include "eval/teval.h"
#include "search/newgame.h"

// The result texts the data generator writes (printf's %g of 1, 0.5, 0).
struct ResultForm {
  const char* text;
  double result;
};
static constexpr ResultForm RESULT_FORMS[] = {{"1", 1.0}, {"0.5", 0.5}, {"0", 0.0}};
// A bad result is quoted in the message up to this many characters.
static constexpr size_t QUOTED_RESULT = 24;

// What may stand around the FEN and the result (a file written on Windows
// ends its lines in "\r").
static constexpr const char* BLANKS = " \t\r";

static std::string Trimmed(const std::string& text) {
  const size_t begin = text.find_first_not_of(BLANKS);
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(BLANKS) + 1 - begin);
}

// A blended label (varnholt_pgndata --score-share): "0." and up to this
// many digits, a chance strictly between a loss and a win.
static constexpr size_t FRACTION_DIGITS = 6;

static bool ReadFraction(const std::string& field, double* result) {
  if (field.size() < 3 || field.size() > 2 + FRACTION_DIGITS || field.compare(0, 2, "0.") != 0) return false;
  double value = 0.0;
  double place = 0.1;
  for (size_t i = 2; i < field.size(); ++i) {
    if (field[i] < '0' || field[i] > '9') return false;
    value += (field[i] - '0') * place;
    place /= 10;
  }
  *result = value;
  return true;
}

// The result a field names; false when it is none of the generator's forms
// nor a fraction.
static bool ReadResult(const std::string& field, double* result) {
  for (const ResultForm& form : RESULT_FORMS) {
    if (field == form.text) {
      *result = form.result;
      return true;
    }
  }
  return ReadFraction(field, result);
}

// Sets up the line's position and reads its result; what is wrong with the
// line, or "".
static std::string ReadLine(const std::string& line, double* result) {
  const size_t bar = line.find('|');
  if (bar == std::string::npos) return "no '|' between the FEN and the result";
  std::string field = Trimmed(line.substr(bar + 1));
  if (!ReadResult(field, result)) {
    if (field.size() > QUOTED_RESULT) field = field.substr(0, QUOTED_RESULT) + "...";
    return "the result '" + field + "' is not 1, 0 or a fraction such as 0.5";
  }
  const std::string fen = Trimmed(line.substr(0, bar));
  const char* problem = FenProblem(fen.c_str());
  if (problem != nullptr) return std::string("bad FEN: ") + problem;
  SetUpFEN(fen.c_str(), 0);
  if (InCheck(xside)) return "bad FEN: the side not to move is in check";
  return "";
}

std::string ReadTuneData(const char* path, TuneSet* set, TuneDataCount* count) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string(path) + ": cannot be read";
  static TaperedTrace trace;
  std::string line;
  long line_number = 0;
  while (std::getline(in, line)) {
    ++line_number;
    double result = 0.0;
    const std::string problem = ReadLine(line, &result);
    if (!problem.empty()) return std::string(path) + ":" + std::to_string(line_number) + ": " + problem;
    TraceTapered(&trace);
    if (AddTracedPosition(set, trace, result))
      ++count->added;
    else
      ++count->ruled;
  }
  if (in.bad()) return std::string(path) + ": cannot be read";
  return "";
}
