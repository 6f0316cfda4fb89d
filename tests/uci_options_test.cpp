// The UCI option table walked row by row: what the handshake lists for each
// row, and what "setoption" does with it, in this process and in the
// program as an interface starts it.
#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine_setup.h"
#include "frontend/ucioptions.h"
#include "platform/settings.h"
#include "position_helpers.h"
#include "search/strength.h"
#include "transcript.h"

namespace {

// Hash's top while these tests run: clamping to it allocates the table.
constexpr int TEST_HASH_MAX_MB = 4;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> OptionLines(const std::string& output) {
  std::vector<std::string> found;
  for (const std::string& line : Lines(output))
    if (line.rfind("option name ", 0) == 0) found.push_back(line);
  return found;
}

// The lines that name `option` exactly (not those of a longer name that
// starts with it).
std::vector<std::string> LinesOf(const std::vector<std::string>& listing, const UciOption& option) {
  const std::string prefix = std::string("option name ") + option.name + " type ";
  std::vector<std::string> found;
  for (const std::string& line : listing)
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  return found;
}

std::string Listing() { return Captured(PrintUciOptions); }

std::string Set(const std::string& text) {
  return Captured([&] { SetUciOption(text.c_str()); });
}

std::string Lowered(const char* name) {
  std::string lowered(name);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered;
}

std::string Uppered(const char* word) {
  std::string uppered(word);
  for (char& c : uppered) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return uppered;
}

const char* TypeWord(UciOptionType type) {
  switch (type) {
    case UCI_CHECK:
      return "check";
    case UCI_SPIN:
      return "spin";
    case UCI_COMBO:
      return "combo";
    case UCI_STRING:
      return "string";
    case UCI_BUTTON:
      return "button";
  }
  return "?";
}

int ChoiceCount(const UciOption& option) {
  int count = 0;
  while (option.choices[count] != nullptr) ++count;
  return count;
}

// The row's present value as "setoption" takes it and the handshake shows
// it after "default" (none for a button).
std::string ValueText(const UciOption& option) {
  switch (option.type) {
    case UCI_CHECK:
      return *option.value ? "true" : "false";
    case UCI_SPIN:
      return std::to_string(*option.value);
    case UCI_COMBO:
      return option.choices[*option.value];
    case UCI_STRING:
      return option.text()[0] != 0 ? option.text() : "<empty>";
    case UCI_BUTTON:
      return "";
  }
  return "";
}

// The listing's line for `option` as its row describes it.
std::string ExpectedLine(const UciOption& option) {
  std::string line = std::string("option name ") + option.name + " type " + TypeWord(option.type);
  if (option.type == UCI_BUTTON) return line;
  line += " default " + ValueText(option);
  if (option.type == UCI_SPIN) line += " min " + std::to_string(*option.low) + " max " + std::to_string(*option.high);
  if (option.type == UCI_COMBO)
    for (int i = 0; option.choices[i] != nullptr; ++i) line += std::string(" var ") + option.choices[i];
  return line;
}

std::string SetLine(const UciOption& option, const std::string& value) {
  return std::string("name ") + option.name + (option.type == UCI_BUTTON ? "" : " value " + value);
}

class UciOptionTable : public testing::Test {
 protected:
  void SetUp() override {
    InitEngineForTests();
    saved_hash_max_mb_ = uci_hash_max_mb;
    saved_hash_default_mb_ = uci_hash_default_mb;
    uci_hash_max_mb = TEST_HASH_MAX_MB;
    uci_hash_default_mb = TEST_HASH_MAX_MB;
    Captured(SizeTableForUci);
    ASSERT_EQ(uci_hash_mb, TEST_HASH_MAX_MB);
  }
  void TearDown() override {
    uci_hash_max_mb = saved_hash_max_mb_;
    uci_hash_default_mb = saved_hash_default_mb_;
  }

 private:
  int saved_hash_max_mb_ = 0;
  int saved_hash_default_mb_ = 0;
};

}  // namespace

// A row the setters or the listing cannot use would crash or print garbage:
// each type has what it needs, and no two names differ only by case, as
// "setoption" could reach only the first.
TEST_F(UciOptionTable, EveryRowHasWhatItsTypeNeeds) {
  ASSERT_GT(uci_option_count, 0);
  std::set<std::string> names;
  for (int i = 0; i < uci_option_count; ++i) {
    const UciOption& option = uci_options[i];
    ASSERT_NE(option.name, nullptr) << "row " << i;
    SCOPED_TRACE(option.name);
    EXPECT_TRUE(names.insert(Lowered(option.name)).second) << "a second row of this name";
    EXPECT_NE(option.name[0], 0);
    EXPECT_EQ(std::string(option.name).find(" value"), std::string::npos) << "setoption would cut the name";
    switch (option.type) {
      case UCI_CHECK:
        ASSERT_NE(option.value, nullptr);
        EXPECT_TRUE(*option.value == 0 || *option.value == 1);
        break;
      case UCI_SPIN:
        ASSERT_NE(option.value, nullptr);
        ASSERT_NE(option.low, nullptr);
        ASSERT_NE(option.high, nullptr);
        EXPECT_LE(*option.low, *option.high);
        EXPECT_GE(*option.value, *option.low);
        EXPECT_LE(*option.value, *option.high);
        break;
      case UCI_COMBO:
        ASSERT_NE(option.value, nullptr);
        ASSERT_NE(option.choices, nullptr);
        EXPECT_GE(ChoiceCount(option), 2);
        EXPECT_GE(*option.value, 0);
        EXPECT_LT(*option.value, ChoiceCount(option));
        break;
      case UCI_STRING:
        EXPECT_NE(option.text, nullptr);
        EXPECT_NE(option.set, nullptr);
        break;
      case UCI_BUTTON:
        EXPECT_NE(option.set, nullptr);
        break;
    }
  }
}

// Each row is listed once, in the table's order, with its type, its value
// as the default and its range or words; nothing else is listed. Setting
// its own default, by a name in any case, answers nothing (a string's
// setter may report what it read) and leaves the listing as it was.
TEST_F(UciOptionTable, EachRowIsListedOnceAndItsDefaultChangesNothing) {
  const std::string before = Listing();
  const std::vector<std::string> listing = OptionLines(before);
  ASSERT_EQ(listing.size(), static_cast<size_t>(uci_option_count)) << before;
  for (int i = 0; i < uci_option_count; ++i) {
    const UciOption& option = uci_options[i];
    SCOPED_TRACE(option.name);
    EXPECT_EQ(LinesOf(listing, option).size(), 1u) << before;
    EXPECT_EQ(listing[i], ExpectedLine(option));
    for (const std::string& name : {std::string(option.name), Uppered(option.name), Lowered(option.name)}) {
      std::string line = "name " + name + (option.type == UCI_BUTTON ? "" : " value " + ValueText(option));
      const std::string answer = Set(line);
      if (option.type != UCI_STRING) {
        EXPECT_EQ(answer, "") << line;
      }
      EXPECT_EQ(Listing(), before) << line;
    }
  }
}

// A spin below its minimum or above its maximum is held to the row's range;
// a value that is no number is refused, naming the option, and changes
// nothing. The walk puts every value back as it found it.
TEST_F(UciOptionTable, SpinsAreHeldToTheirRowsRange) {
  const std::string before = Listing();
  int spins = 0;
  for (int i = 0; i < uci_option_count; ++i) {
    const UciOption& option = uci_options[i];
    if (option.type != UCI_SPIN) continue;
    ++spins;
    SCOPED_TRACE(option.name);
    const std::string original = ValueText(option);
    struct Case {
      long long sent;
      int held_at;
    };
    const long long far = 1LL << 40;  // beyond an int, within strtol's reach
    for (Case c : {Case{*option.low - 1LL, *option.low}, Case{*option.high + 1LL, *option.high},
                   Case{-far, *option.low}, Case{far, *option.high}, Case{*option.low, *option.low},
                   Case{*option.high, *option.high}}) {
      EXPECT_EQ(Set(SetLine(option, std::to_string(c.sent))), "") << c.sent;
      EXPECT_EQ(*option.value, c.held_at) << c.sent;
      EXPECT_EQ(LinesOf(OptionLines(Listing()), option), std::vector<std::string>{ExpectedLine(option)}) << c.sent;
    }
    const int held = *option.value;
    for (const char* bad : {"many", "", "-", "99999999999999999999999"}) {
      const std::string answer = Set(SetLine(option, bad));
      EXPECT_EQ(answer.rfind(std::string("info string ") + option.name + " needs a number", 0), 0u)
          << "'" << bad << "': " << answer;
      EXPECT_EQ(std::count(answer.begin(), answer.end(), '\n'), 1) << answer;
      EXPECT_EQ(*option.value, held) << bad;
    }
    Set(SetLine(option, original));
  }
  EXPECT_GT(spins, 0);
  EXPECT_EQ(Listing(), before);
}

// Checks and combos take each of their words in any case and refuse any
// other word, naming the option; the listing shows what was taken. Values
// are put back in the table's order, so that an option that moves another
// (a level selects the tournament search) is undone by the other's row.
TEST_F(UciOptionTable, ChecksAndCombosTakeTheirWordsOnly) {
  const std::string before = Listing();
  std::vector<std::string> originals;
  for (int i = 0; i < uci_option_count; ++i) originals.push_back(ValueText(uci_options[i]));
  for (int i = 0; i < uci_option_count; ++i) {
    const UciOption& option = uci_options[i];
    if (option.type != UCI_CHECK && option.type != UCI_COMBO) continue;
    SCOPED_TRACE(option.name);
    std::vector<std::string> words = {"false", "true"};
    if (option.type == UCI_COMBO) words.assign(option.choices, option.choices + ChoiceCount(option));
    for (int w = 0; w < static_cast<int>(words.size()); ++w) {
      for (const std::string& sent : {Uppered(words[w].c_str()), words[w]}) {
        EXPECT_EQ(Set("name " + Lowered(option.name) + " value " + sent), "") << sent;
        EXPECT_EQ(*option.value, w) << sent;
        EXPECT_EQ(LinesOf(OptionLines(Listing()), option), std::vector<std::string>{ExpectedLine(option)}) << sent;
      }
    }
    const int held = *option.value;
    for (const char* bad : {"maybe", "", "1", "true false"}) {
      const std::string answer = Set(SetLine(option, bad));
      EXPECT_EQ(answer.rfind(std::string("info string ") + option.name + " is ", 0), 0u)
          << "'" << bad << "': " << answer;
      const std::string last = option.type == UCI_CHECK ? "true or false" : " or " + words.back();
      EXPECT_EQ(answer.substr(answer.size() - std::min(answer.size(), last.size() + 1)), last + "\n") << answer;
      EXPECT_EQ(*option.value, held) << bad;
    }
  }
  for (int i = 0; i < uci_option_count; ++i)
    if (uci_options[i].type == UCI_CHECK || uci_options[i].type == UCI_COMBO)
      Set(SetLine(uci_options[i], originals[i]));
  EXPECT_EQ(Listing(), before);
}

// A level plays the tapered evaluation its ratings were measured with,
// whatever TournamentEval chose and in whatever order the interface sends
// the three options; the listing keeps the choice, which full strength (no
// limit, or the top rating) plays. Each case starts at full strength with
// the tapered evaluation chosen.
TEST_F(UciOptionTable, ALevelPlaysTheTaperedEvaluationAndFullStrengthTheChosenOne) {
  const std::string top = "UCI_Elo " + std::to_string(STRENGTH_MAX_ELO);
  struct Case {
    std::vector<std::string> sets;  // "<name> <value>"
    const char* listed;
    int plays;
  };
  const Case cases[] = {
      {{"TournamentEval nnue"}, "nnue", EVAL_NNUE},
      {{"TournamentEval nnue", "UCI_LimitStrength true", "UCI_Elo 1600"}, "nnue", EVAL_TAPERED},
      {{"UCI_LimitStrength true", "UCI_Elo 1600", "TournamentEval nnue"}, "nnue", EVAL_TAPERED},
      {{"UCI_Elo 1600", "UCI_LimitStrength true", "TournamentEval classic"}, "classic", EVAL_TAPERED},
      {{"TournamentEval nnue", "UCI_LimitStrength true", "UCI_Elo 1600", "UCI_LimitStrength false"}, "nnue",
       EVAL_NNUE},
      {{"UCI_LimitStrength true", "UCI_Elo 1600", "TournamentEval nnue", top}, "nnue", EVAL_NNUE},
      {{"UCI_LimitStrength true", "UCI_Elo 1600", "TournamentEval nnue", "UCI_LimitStrength false",
        "TournamentEval classic"},
       "classic", EVAL_CLASSIC},
      // A rating alone is no level.
      {{"UCI_Elo 1600", "TournamentEval nnue"}, "nnue", EVAL_NNUE},
      {{"TournamentEval nnue", "UCI_LimitStrength true"}, "nnue", EVAL_NNUE},
      // A word TournamentEval refuses leaves the choice and the level's rule.
      {{"TournamentEval nnue", "UCI_LimitStrength true", "UCI_Elo 1600", "TournamentEval best"}, "nnue",
       EVAL_TAPERED},
  };
  const std::string start[] = {"UCI_LimitStrength false", top, "TournamentEval tapered"};
  auto send = [](const std::string& set) {
    const size_t blank = set.rfind(' ');
    Set("name " + set.substr(0, blank) + " value " + set.substr(blank + 1));
  };
  const int mode_before = search_mode;
  for (const Case& c : cases) {
    for (const std::string& set : start) send(set);
    ASSERT_EQ(tournament_eval, EVAL_TAPERED);
    std::string trace;
    for (const std::string& set : c.sets) {
      send(set);
      trace += set + "; ";
    }
    EXPECT_EQ(tournament_eval, c.plays) << trace;
    const std::string listed = std::string("option name TournamentEval type combo default ") + c.listed + " var ";
    EXPECT_NE(Listing().find(listed), std::string::npos) << trace;
  }
  for (const std::string& set : start) send(set);
  search_mode = mode_before;
}

// An unknown name is answered and changes nothing, however near a row's.
TEST_F(UciOptionTable, NamesNoRowHasAreAnswered) {
  const std::string before = Listing();
  for (const char* name : {"Contempt", "Hash2", "Clear", "ClearHash", "UCI Elo"}) {
    EXPECT_EQ(Set(std::string("name ") + name + " value 3"), std::string("info string no option ") + name + "\n");
  }
  EXPECT_EQ(Listing(), before);
}

// The program as an interface starts it: its handshake lists each row once,
// in the table's order, and nothing else; sending every option its listed
// default, as a GUI echoes what it was shown, lists the same again.
TEST(UciOptionsProgram, DefaultsSentBackLeaveTheHandshakeAsItWas) {
  const RunResult first = RunUciScript("uci\nquit\n");
  const std::vector<std::string> listing = OptionLines(first.output);
  ASSERT_EQ(listing.size(), static_cast<size_t>(uci_option_count)) << first.output;
  std::string script = "uci\n";
  for (int i = 0; i < uci_option_count; ++i) {
    const UciOption& option = uci_options[i];
    SCOPED_TRACE(option.name);
    const std::vector<std::string> lines = LinesOf(listing, option);
    ASSERT_EQ(lines.size(), 1u) << first.output;
    EXPECT_EQ(listing[i], lines[0]);
    const std::string head = std::string("option name ") + option.name + " type " + TypeWord(option.type);
    ASSERT_EQ(lines[0].rfind(head, 0), 0u) << lines[0];
    if (option.type == UCI_BUTTON) {
      EXPECT_EQ(lines[0], head);
      script += SetLine(option, "").insert(0, "setoption ") + "\n";
      continue;
    }
    ASSERT_EQ(lines[0].compare(head.size(), 9, " default "), 0) << lines[0];
    std::string value = lines[0].substr(head.size() + 9);
    // A spin's range and a combo's words follow its default.
    if (option.type == UCI_SPIN || option.type == UCI_COMBO) {
      const size_t after = value.find(option.type == UCI_SPIN ? " min " : " var ");
      ASSERT_NE(after, std::string::npos) << lines[0];
      if (option.type == UCI_SPIN) {
        EXPECT_EQ(value.substr(after), " min " + std::to_string(*option.low) + " max " + std::to_string(*option.high));
      }
      value.resize(after);
    }
    script += "setoption " + SetLine(option, value) + "\n";
  }
  const RunResult second = RunUciScript(script + "uci\nquit\n");
  EXPECT_EQ(second.exit_code, 0);
  const std::vector<std::string> again = OptionLines(second.output);
  ASSERT_EQ(again.size(), 2u * uci_option_count) << second.output;
  EXPECT_EQ(std::vector<std::string>(again.begin() + uci_option_count, again.end()), listing) << second.output;
  EXPECT_EQ(second.output.find("info string no option"), std::string::npos) << second.output;
}

// The table's string kind, as its one string row (BookFile) uses it: the
// listing shows the row's text, "<empty>" for none, and what a set took
// replaces it, while a value the setter refuses leaves it.
TEST(UciOptionsProgram, AStringRowListsWhatItsSetterTook) {
  const std::string book = ReadFile(std::string(VARNHOLT_SOURCE_DIR) + "/run/varnholt.vbk");
  const RunResult run = RunUciScript(
      "uci\nsetoption name BookFile value other.vbk\nuci\nsetoption name bookfile value missing.vbk\nuci\nquit\n",
      {{"other.vbk", book}, {"varnholt_5_00.ini", "#OPENING_BOOK_FILENAME \n"}});
  EXPECT_EQ(run.exit_code, 0);
  std::vector<std::string> shown;
  for (const std::string& line : OptionLines(run.output))
    if (line.rfind("option name BookFile ", 0) == 0) shown.push_back(line);
  EXPECT_EQ(shown, (std::vector<std::string>{"option name BookFile type string default <empty>",
                                             "option name BookFile type string default other.vbk",
                                             "option name BookFile type string default other.vbk"}))
      << run.output;
}
