/*
 * Turns the words of a command line into the settings of a match or of an opening-making run. Both
 * parsers first write the defaults, then walk the words with an ArgCursor: each option's reader
 * takes its own values, stores them and advances the cursor. The first failure leaves its message
 * in the shared error string and stops the walk, with the settings partly filled. Rules that tie
 * several options together are checked after the last word, so they do not depend on which option
 * came first.
 */
#include "selfplay/cmdline.h"

#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "selfplay/ucitext.h"

// The defaults shown here repeat values set in MatchDefaults and ParseOpeningArgs, so a change to
// one needs the same change to the other.
const char USAGE_TEXT[] =
    "usage: varnholt_selfplay match --engine1 CMD --engine2 CMD [options]\n"
    "       varnholt_selfplay openings --engine CMD --out FILE [options]\n"
    "\n"
    "match: plays game pairs (each opening twice, colours swapped)\n"
    "  --engineN CMD          program and arguments of engine N (1 or 2)\n"
    "  --dirN DIR             its working folder (where it finds its INI file and book)\n"
    "  --nameN NAME           its name in the report and the PGN (default: its id name)\n"
    "  --optionN NAME=VALUE   a UCI option the engine offers, any number of them (NAME alone for a button);\n"
    "                         UCI_Chess960=true for both engines plays Chess960 (X-FEN or Shredder-FEN openings)\n"
    "  --tc SECONDS+INC       clock and increment in seconds (default 10+0.1)\n"
    "  --nodes N | --movetime MS   fixed nodes or time a move instead of a clock\n"
    "  --margin MS            a move may overrun the clock by this much (default 0)\n"
    "  --latency MS           every engine line reaches the referee this much later (default 0)\n"
    "  --games N              games to play, rounded up to whole pairs (default 100)\n"
    "  --concurrency C        games at once (default 2)\n"
    "  --openings FILE        one FEN a line; without it every game starts from the start position\n"
    "  --first K              the first pair's opening, counting from 1 (default 1)\n"
    "  --shuffle SEED         take the openings in the order of a shuffle by SEED\n"
    "  --max-plies N          a game this long is drawn (default 600)\n"
    "  --resign-score CP --resign-moves N   both engines agree one side is CP ahead, N moves each\n"
    "  --draw-score CP --draw-moves N --draw-after PLY   both |scores| <= CP, N moves each, after PLY\n"
    "  --sprt ELO0 ELO1 [ALPHA BETA]   the SPRT of logistic Elo (alpha and beta default 0.05)\n"
    "  --sprt-stop            stop starting pairs once the SPRT decides\n"
    "  --out DIR              results and PGN (default cache/selfplay)\n"
    "  --run NAME             the files' name: DIR/NAME.results, DIR/NAME.pgn (default match)\n"
    "  --resume               go on with the run in those files\n"
    "  --fresh                start afresh over them\n"
    "  --event TEXT           the PGN's Event tag\n"
    "\n"
    "openings: random lines from the start position, kept when the engine finds them level\n"
    "  --engine CMD  --dir DIR  --option NAME=VALUE   the judge\n"
    "  --out FILE             where the positions go\n"
    "  --count N              positions (default 1000)\n"
    "  --plies MIN-MAX        length of the random lines (default 6-10)\n"
    "  --depth D              the judge's search depth (default 8)\n"
    "  --bound CP             the largest |score| kept (default 50)\n"
    "  --seed S               (default 1)\n";

static constexpr int MILLIS_PER_SECOND = 1000;
static constexpr double DEFAULT_SPRT_ERROR = 0.05;
static constexpr int MAX_RANDOM_PLIES = 200;
static const char CHESS960_OPTION[] = "UCI_Chess960";

// The arguments, walked one by one.
struct ArgCursor {
  int argc;
  char** argv;
  int next;
  std::string* error;
};

// Takes the next word as it is, even one that starts with a dash, which is what lets --sprt read a
// negative Elo such as -3. The pointer returned leads into argv and is not a copy.
static const char* TakeValue(ArgCursor* c, const char* option) {
  if (c->next >= c->argc) {
    *c->error = std::string(option) + " needs a value";
    return nullptr;
  }
  return c->argv[c->next++];
}

static bool ReadText(ArgCursor* c, const char* option, std::string* value) {
  const char* text = TakeValue(c, option);
  if (text != nullptr) *value = text;
  return text != nullptr;
}

// The end pointer alone does not tell bad input from good: an empty word also ends at its
// terminator, and an overflow shows only in errno, which must therefore be zeroed first. '12x' is
// refused because the reading stops at the x. *value is left untouched on failure.
static bool ReadLong(ArgCursor* c, const char* option, long long low, long long high, long long* value) {
  const char* text = TakeValue(c, option);
  if (text == nullptr) return false;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text, &end, 10);
  if (*text == 0 || *end != 0 || errno != 0 || v < low || v > high) {
    *c->error = std::string(option) + " takes a whole number from " + std::to_string(low) + " to " +
                std::to_string(high) + ", not '" + text + "'";
    return false;
  }
  *value = v;
  return true;
}

// The cast is unchecked, so the caller's low and high must themselves fit T.
template <typename T>
static bool ReadInt(ArgCursor* c, const char* option, long long low, long long high, T* value) {
  long long v = 0;
  if (!ReadLong(c, option, low, high, &v)) return false;
  *value = static_cast<T>(v);
  return true;
}

// Writes no message, because ReadSprt also uses it to test whether a word is a number at all.
// strtod accepts 'inf' and 'nan', hence the isfinite test.
static bool ParseDouble(const char* text, double* value) {
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(text, &end);
  if (*text == 0 || *end != 0 || errno != 0 || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

static bool ReadDouble(ArgCursor* c, const char* option, double* value) {
  const char* text = TakeValue(c, option);
  if (text == nullptr) return false;
  if (ParseDouble(text, value)) return true;
  *c->error = std::string(option) + " takes a number, not '" + text + "'";
  return false;
}

// "10+0.1" or "10": seconds and the increment in seconds, to milliseconds.
static bool ParseTimeControl(const std::string& text, GameSettings* g) {
  // Without a plus sign, plus is npos: substr then takes the whole text and the increment stays 0.
  // '10+0.1' becomes base_ms 10000 and increment_ms 100. *g is written only once both numbers have
  // passed.
  size_t plus = text.find('+');
  double base = 0.0;
  double inc = 0.0;
  if (!ParseDouble(text.substr(0, plus).c_str(), &base)) return false;
  if (plus != std::string::npos && !ParseDouble(text.substr(plus + 1).c_str(), &inc)) return false;
  if (base <= 0.0 || inc < 0.0) return false;
  g->mode = CLOCK_TIME;
  g->base_ms = std::llround(base * MILLIS_PER_SECOND);
  g->increment_ms = std::llround(inc * MILLIS_PER_SECOND);
  return true;
}

static bool ReadOption(ArgCursor* c, const char* option, EngineConfig* config) {
  const char* text = TakeValue(c, option);
  if (text == nullptr) return false;
  std::string pair = text;
  // Only the first '=' separates, so 'A=b=c' gives the name A and the value 'b=c', and a name
  // alone gets an empty value. Repeats are appended in order and none is dropped; ToldChess960
  // relies on that order.
  size_t eq = pair.find('=');
  std::string name = pair.substr(0, eq);
  if (name.empty()) {
    *c->error = std::string(option) + " takes NAME=VALUE, not '" + text + "'";
    return false;
  }
  config->options.emplace_back(name, eq == std::string::npos ? std::string() : pair.substr(eq + 1));
  return true;
}

// The option's engine number for --engineN, --dirN, --nameN, --optionN:
// 0 or 1, or -1 when `arg` is none of them.
static int EngineOption(const char* arg, const char* stem) {
  // Exactly one character may follow the stem: '--engine2' gives 1, while '--engine' and
  // '--engine12' give -1 and end up as unknown options.
  size_t n = std::strlen(stem);
  if (std::strncmp(arg, stem, n) != 0 || std::strlen(arg) != n + 1) return -1;
  if (arg[n] == '1') return 0;
  if (arg[n] == '2') return 1;
  return -1;
}

static void MatchDefaults(MatchSettings* s) {
  *s = MatchSettings{};
  s->game.mode = CLOCK_TIME;
  s->game.base_ms = 10 * MILLIS_PER_SECOND;
  s->game.increment_ms = MILLIS_PER_SECOND / 10;
  s->game.max_plies = 600;
  s->time_control = "10+0.1";
  s->games = 100;
  s->concurrency = 2;
  s->out_dir = "cache/selfplay";
  s->run_name = "match";
  s->event = "Varnholt self-play";
  s->sprt = SprtSettings{false, 0.0, 0.0, DEFAULT_SPRT_ERROR, DEFAULT_SPRT_ERROR};
}

static bool ReadSprt(ArgCursor* c, SprtSettings* sprt) {
  sprt->on = true;
  if (!ReadDouble(c, "--sprt", &sprt->elo0) || !ReadDouble(c, "--sprt", &sprt->elo1)) return false;
  // Alpha and beta come as a pair, when the next words are numbers.
  double alpha = 0.0;
  double beta = 0.0;
  // Both words must be numbers before either is taken. After '--sprt 0 5 --games 10' the cursor
  // stays on --games and alpha and beta keep their values; a single extra number is also left, and
  // the match parser then rejects it as an unknown option.
  if (c->next + 1 < c->argc && ParseDouble(c->argv[c->next], &alpha) && ParseDouble(c->argv[c->next + 1], &beta)) {
    c->next += 2;
    if (alpha <= 0.0 || alpha >= 1.0 || beta <= 0.0 || beta >= 1.0) {
      *c->error = "--sprt: alpha and beta lie between 0 and 1";
      return false;
    }
    sprt->alpha = alpha;
    sprt->beta = beta;
  }
  if (sprt->elo1 <= sprt->elo0) {
    *c->error = "--sprt: elo1 must be above elo0";
    return false;
  }
  return true;
}

// Handles one option, with the cursor already past its name. The numbered engine options are tried
// first, since their last character picks the engine; the others are compared whole. A repeated
// --optionN appends, whereas a repeated --engineN, --dirN or --nameN overwrites.
static bool ReadMatchArg(ArgCursor* c, const char* arg, MatchSettings* s) {
  GameSettings& g = s->game;
  int e = -1;
  const long long big = 1LL << 40;
  if ((e = EngineOption(arg, "--engine")) >= 0) return ReadText(c, arg, &s->engines[e].command);
  if ((e = EngineOption(arg, "--dir")) >= 0) return ReadText(c, arg, &s->engines[e].dir);
  if ((e = EngineOption(arg, "--name")) >= 0) return ReadText(c, arg, &s->engines[e].name);
  if ((e = EngineOption(arg, "--option")) >= 0) return ReadOption(c, arg, &s->engines[e]);
  std::string a = arg;
  if (a == "--tc") {
    if (!ReadText(c, arg, &s->time_control)) return false;
    if (ParseTimeControl(s->time_control, &g)) return true;
    *c->error = "--tc takes SECONDS+INCREMENT (10+0.1), not '" + s->time_control + "'";
    return false;
  }
  // Each of --tc, --nodes and --movetime sets both the mode and time_control, so the last one
  // given decides.
  if (a == "--nodes" || a == "--movetime") {
    // PGN's mark for a game without a clock.
    s->time_control = std::string(1, '-');
    g.mode = a == "--nodes" ? CLOCK_NODES : CLOCK_MOVETIME;
    return a == "--nodes" ? ReadInt(c, arg, 1, big, &g.nodes) : ReadInt(c, arg, 1, big, &g.movetime_ms);
  }
  if (a == "--margin") return ReadInt(c, arg, 0, INT32_MAX, &g.margin_ms);
  if (a == "--latency") return ReadInt(c, arg, 0, INT32_MAX, &g.latency_ms);
  // The upper limit is the largest even 32-bit value: rounding the count up to whole pairs then
  // cannot pass INT32_MAX.
  if (a == "--games") return ReadInt(c, arg, 1, INT32_MAX - 1, &s->games);
  if (a == "--concurrency") return ReadInt(c, arg, 1, 256, &s->concurrency);
  if (a == "--openings") return ReadText(c, arg, &s->openings_path);
  if (a == "--first") {
    if (!ReadInt(c, arg, 1, INT32_MAX, &s->first_opening)) return false;
    --s->first_opening;  // counted from 0 inside
    return true;
  }
  if (a == "--shuffle") {
    s->shuffle = true;
    return ReadInt(c, arg, 0, INT64_MAX, &s->seed);
  }
  if (a == "--max-plies") return ReadInt(c, arg, 1, 10000, &g.max_plies);
  if (a == "--resign-score") return ReadInt(c, arg, 1, INT32_MAX, &g.resign_cp);
  if (a == "--resign-moves") return ReadInt(c, arg, 1, 1000, &g.resign_moves);
  if (a == "--draw-score") return ReadInt(c, arg, 0, INT32_MAX, &g.draw_cp);
  if (a == "--draw-moves") return ReadInt(c, arg, 1, 1000, &g.draw_moves);
  if (a == "--draw-after") return ReadInt(c, arg, 0, 10000, &g.draw_after_ply);
  if (a == "--sprt") return ReadSprt(c, &s->sprt);
  if (a == "--out") return ReadText(c, arg, &s->out_dir);
  if (a == "--run") return ReadText(c, arg, &s->run_name);
  if (a == "--event") return ReadText(c, arg, &s->event);
  bool* flag = a == "--sprt-stop" ? &s->sprt_stop : a == "--resume" ? &s->resume : a == "--fresh" ? &s->fresh : nullptr;
  if (flag != nullptr) return *flag = true;
  *c->error = "unknown option " + a;
  return false;
}

// Whether the engine is told UCI_Chess960=true by its last setting of it.
static bool ToldChess960(const EngineConfig& config) {
  // Every setting of the option overwrites the verdict, so 'true' followed by 'false' ends as
  // false. A value other than 'true', in upper or lower case, counts as not told.
  bool told = false;
  for (const auto& option : config.options)
    if (SameOptionName(option.first.c_str(), CHESS960_OPTION)) told = strcasecmp(option.second.c_str(), "true") == 0;
  return told;
}

// A Chess960 game between an engine that castles as the king taking its rook
// and one that does not is lost on the first castle, by the engine that was
// not at fault.
static bool ReadVariant(MatchSettings* s, std::string* error) {
  bool told[2] = {ToldChess960(s->engines[0]), ToldChess960(s->engines[1])};
  // Only both engines together switch the variant on. Told alike, they pass, be it both or
  // neither; otherwise the message names the one that was told.
  s->chess960 = told[0] && told[1];
  if (told[0] == told[1]) return true;
  *error = std::string(CHESS960_OPTION) + "=true for engine " + (told[0] ? "1" : "2") +
           " only: a Chess960 match tells both (--option1 " + CHESS960_OPTION + "=true --option2 " +
           CHESS960_OPTION + "=true)";
  return false;
}

// argv must begin with the first option, as the walk starts at index 0 and does not skip a program
// name or the word 'match'. On false, *error holds the reason and *s is only partly filled or
// checked.
bool ParseMatchArgs(int argc, char** argv, MatchSettings* s, std::string* error) {
  MatchDefaults(s);
  ArgCursor c{argc, argv, 0, error};
  while (c.next < argc) {
    const char* arg = argv[c.next++];
    if (!ReadMatchArg(&c, arg, s)) return false;
  }
  if (s->engines[0].command.empty() || s->engines[1].command.empty()) {
    *error = "both --engine1 and --engine2 are needed";
    return false;
  }
  if (s->resume && s->fresh) {
    *error = "--resume and --fresh exclude each other";
    return false;
  }
  if ((s->game.resign_cp > 0) != (s->game.resign_moves > 0)) {
    *error = "--resign-score and --resign-moves go together";
    return false;
  }
  // draw_cp may be 0, a limit that only exact zero scores meet, so it cannot by itself show that a
  // score was given. A draw_after_ply above 0 is accepted in its place: 8 moves from ply 40 pass,
  // 8 moves alone do not.
  if (s->game.draw_moves > 0 && s->game.draw_cp == 0 && s->game.draw_after_ply == 0) {
    *error = "--draw-moves needs --draw-score (and --draw-after)";
    return false;
  }
  if (s->sprt_stop && !s->sprt.on) {
    *error = "--sprt-stop needs --sprt";
    return false;
  }
  // Comes last because it needs the complete option lists of both engines.
  return ReadVariant(s, error);
}

// Unlike a match, this has a single engine, the judge, and no default for --out. The braces fill
// OpeningMaking in the order of its fields, so reordering those would shift the defaults: 1000
// positions, 6 to 10 plies, depth 8, bound 50, seed 1.
bool ParseOpeningArgs(int argc, char** argv, OpeningMaking* m, std::string* error) {
  *m = OpeningMaking{EngineConfig{}, "", 1000, 6, 10, 8, 50, 1};
  ArgCursor c{argc, argv, 0, error};
  while (c.next < argc) {
    std::string a = argv[c.next++];
    const char* arg = a.c_str();
    bool ok = true;
    if (a == "--engine") {
      ok = ReadText(&c, arg, &m->judge.command);
    } else if (a == "--dir") {
      ok = ReadText(&c, arg, &m->judge.dir);
    } else if (a == "--out") {
      ok = ReadText(&c, arg, &m->out_path);
    } else if (a == "--option") {
      ok = ReadOption(&c, arg, &m->judge);
    } else if (a == "--count") {
      ok = ReadInt(&c, arg, 1, 10000000, &m->count);
    } else if (a == "--depth") {
      ok = ReadInt(&c, arg, 1, 100, &m->depth);
    } else if (a == "--bound") {
      ok = ReadInt(&c, arg, 0, 100000, &m->bound_cp);
    } else if (a == "--seed") {
      ok = ReadInt(&c, arg, 0, INT64_MAX, &m->seed);
    } else if (a == "--plies") {
      std::string range;
      // sscanf must fill both numbers: '6-10' gives 2, while '6' gives 1 and is refused. It writes
      // into *m before the range is checked, so after a failure *m may hold the rejected values.
      ok = ReadText(&c, arg, &range) && std::sscanf(range.c_str(), "%d-%d", &m->min_plies, &m->max_plies) == 2 &&
           m->min_plies >= 0 && m->max_plies >= m->min_plies && m->max_plies <= MAX_RANDOM_PLIES;
      // When no word was left, range is still empty and TakeValue's message stands.
      if (!ok && !range.empty()) *error = "--plies takes MIN-MAX (6-10), not '" + range + "'";
    } else {
      *error = "unknown option " + a;
      ok = false;
    }
    if (!ok) return false;
  }
  if (m->judge.command.empty() || m->out_path.empty()) {
    *error = "openings needs --engine and --out";
    return false;
  }
  return true;
}
