/*
 * Formats the match totals as text: one line after each pair and a full report at the end. Both
 * compute Elo and SPRT afresh from the counts, so they hold no state and also work for totals read
 * back from an earlier run. Wins and losses are those of names[0].
 */
#include "selfplay/report.h"

#include <cstdio>

static constexpr int TEXT_SIZE = 256;
static constexpr double PERCENT = 100.0;

// Numbers into text; `format` takes only doubles.
template <typename... Numbers>
static std::string Format(const char* format, Numbers... numbers) {
  // Longer text is cut at the buffer's end, so names and other text of unknown length are joined
  // outside this function.
  char text[TEXT_SIZE];
  std::snprintf(text, sizeof text, format, static_cast<double>(numbers)...);
  return text;
}

static std::string EloText(const EloEstimate& e) {
  return Format("%+.1f [%+.1f, %+.1f]", e.elo, e.low, e.high);
}

static std::string SprtText(const MatchTotals& t, const SprtSettings& s) {
  SprtResult r = Sprt(t.pairs, s.elo0, s.elo1, s.alpha, s.beta);
  return Format("LLR %+.2f [%.2f, %+.2f] ", r.llr, r.lower, r.upper) + SprtVerdictText(r.verdict);
}

static long Games(const MatchTotals& t) { return t.wins + t.draws + t.losses; }

std::string ProgressLine(const PairRecord& r, const MatchTotals& t, const std::string names[2],
                         const SprtSettings& sprt) {
  // Pairs and openings are counted from 0 inside and shown from 1.
  std::string line = "pair " + std::to_string(r.pair + 1) + " (opening " + std::to_string(r.opening + 1) + "): ";
  for (int g = 0; g < 2; ++g) {
    const std::string& white = names[g];
    const std::string& black = names[g ^ 1];
    // Results are given white first, while the totals are engine 1's: "0-1" in the second game is
    // a win for names[0].
    line += white + " - " + black + " " + ResultText(r.result[g]) + " " + EndWord(r.end[g]) + (g == 0 ? ", " : "");
  }
  line += " | " + std::to_string(t.wins) + "-" + std::to_string(t.draws) + "-" + std::to_string(t.losses);
  line += " Elo " + EloText(PentanomialElo(t.pairs));
  if (sprt.on) line.append(" ").append(SprtText(t, sprt));
  return line;
}

static std::string FaultsOf(const MatchTotals& t, int engine) {
  // The fault counters start at 0 for FIRST_FAULT_END, so adding f gives back the ending each one
  // counts.
  std::string text;
  for (int f = 0; f < FAULT_KINDS; ++f)
    text += std::string(f ? ", " : "") + EndWord(static_cast<GameEnd>(FIRST_FAULT_END + f)) + " " +
            std::to_string(t.faults[engine][f]);
  return text;
}

std::string ReportText(const MatchTotals& t, const std::string names[2], const SprtSettings& sprt) {
  long games = Games(t);
  std::string text = "Games " + std::to_string(games) + ": " + names[0] + " vs " + names[1] + "\n";
  text += "W-D-L " + std::to_string(t.wins) + "-" + std::to_string(t.draws) + "-" + std::to_string(t.losses) +
          " for " + names[0];
  EloEstimate penta = PentanomialElo(t.pairs);
  text += Format(", score %.1f%%\n", PERCENT * penta.score);
  // The labels follow the order of t.pairs, from no points in a pair to two; two draws and a win
  // with a loss share the middle place, one point each.
  text += "Pentanomial [LL, LD, DD/WL, WD, WW]: [";
  for (int i = 0; i < PAIR_OUTCOMES; ++i) text += (i ? ", " : "") + std::to_string(t.pairs[i]);
  text += "]\n";
  // The trinomial figure treats games as independent and is printed beside the pair-based one for
  // comparison.
  text += "Elo " + EloText(penta) + " (95%, pentanomial); trinomial " +
          EloText(TrinomialElo(t.wins, t.draws, t.losses)) + "\n";
  if (sprt.on)
    text += Format("SPRT elo0 %.2f elo1 %.2f alpha %.3f beta %.3f: ", sprt.elo0, sprt.elo1, sprt.alpha, sprt.beta) +
            SprtText(t, sprt) + "\n";
  text += "Endings:";
  for (int e = 0; e < END_KINDS; ++e)
    text += std::string(e ? ", " : " ") + EndWord(static_cast<GameEnd>(e)) + " " + std::to_string(t.ends[e]);
  text += "\n";
  for (int engine = 0; engine < 2; ++engine)
    text += "Losses by fault, " + names[engine] + ": " + FaultsOf(t, engine) + "\n";
  return text;
}
