/*
 * Fits the evaluation's weights to game results by least squares through a logistic curve, and
 * prints the outcome as C++ source. Positions enter a TuneSet as sparse counts, packed end to end
 * in two shared arrays that each entry reaches by offset. EntryScore turns counts and weights back
 * into a score, and both the error and its gradient are built on it. FitScale needs a filled set
 * and chooses k, which FitWeights then holds constant while it moves the weights. WEIGHT_TABLES
 * ties flat pair numbers to field names, for holding tables still and for writing them out.
 */
#include "tune/tuner.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <thread>

// The tables of TaperedWeights in field order, for the writer: a name, the
// first pair, how many tables of how many pairs (a lone pair is written
// without braces around a table).
struct WeightTable {
  const char* name;
  // Counted in pairs, not in single weights: the mg value sits at 2 * first in a TuneWeights and
  // the eg value at 2 * first + 1.
  size_t first;
  int tables;
  int length;
  bool lone;
};

// Dividing the byte offset by the size of a pair gives the field's place in the record seen as one
// flat array of pairs.
#define PAIR_AT(field) (offsetof(TaperedWeights, field) / sizeof(TaperedPair))
static constexpr WeightTable WEIGHT_TABLES[] = {
    {"material", PAIR_AT(material), 1, PIECE_TYPES, false},
    {"square", PAIR_AT(square), PIECE_TYPES, SQUARE_COUNT, false},
    {"knight_mobility", PAIR_AT(knight_mobility), 1, KNIGHT_MOBILITY_SIZE, false},
    {"bishop_mobility", PAIR_AT(bishop_mobility), 1, BISHOP_MOBILITY_SIZE, false},
    {"rook_mobility", PAIR_AT(rook_mobility), 1, ROOK_MOBILITY_SIZE, false},
    {"queen_mobility", PAIR_AT(queen_mobility), 1, QUEEN_MOBILITY_SIZE, false},
    {"doubled_pawn", PAIR_AT(doubled_pawn), 1, 1, true},
    {"isolated_pawn", PAIR_AT(isolated_pawn), 1, 1, true},
    {"backward_pawn", PAIR_AT(backward_pawn), 1, 1, true},
    {"unopposed_weak_pawn", PAIR_AT(unopposed_weak_pawn), 1, 1, true},
    {"supported_pawn", PAIR_AT(supported_pawn), 1, RANKS, false},
    {"phalanx_pawn", PAIR_AT(phalanx_pawn), 1, RANKS, false},
    {"passed_pawn", PAIR_AT(passed_pawn), 1, RANKS, false},
    {"passed_free_path", PAIR_AT(passed_free_path), 1, RANKS, false},
    {"passed_safe_stop", PAIR_AT(passed_safe_stop), 1, RANKS, false},
    {"passed_own_king", PAIR_AT(passed_own_king), 1, RANKS, false},
    {"passed_enemy_king", PAIR_AT(passed_enemy_king), 1, RANKS, false},
    {"passed_safe_path", PAIR_AT(passed_safe_path), 1, RANKS, false},
    {"rook_behind_passer", PAIR_AT(rook_behind_passer), 1, 1, true},
    {"candidate_passer", PAIR_AT(candidate_passer), 1, RANKS, false},
    {"king_zone_attack", PAIR_AT(king_zone_attack), 1, PIECE_TYPES, false},
    {"pawn_shelter", PAIR_AT(pawn_shelter), 1, RANKS, false},
    {"pawn_storm", PAIR_AT(pawn_storm), 1, RANKS, false},
    {"safe_check", PAIR_AT(safe_check), 1, PIECE_TYPES, false},
    {"king_attackers", PAIR_AT(king_attackers), 1, RANKS, false},
    {"king_danger", PAIR_AT(king_danger), 1, 1, true},
    {"king_danger_no_queen", PAIR_AT(king_danger_no_queen), 1, 1, true},
    {"weak_zone_square", PAIR_AT(weak_zone_square), 1, 1, true},
    {"pawnless_flank", PAIR_AT(pawnless_flank), 1, 1, true},
    {"king_pawn_distance", PAIR_AT(king_pawn_distance), 1, 1, true},
    {"king_defenders", PAIR_AT(king_defenders), 1, RANKS, false},
    {"bishop_pair", PAIR_AT(bishop_pair), 1, 1, true},
    {"rook_open_file", PAIR_AT(rook_open_file), 1, 1, true},
    {"rook_half_open_file", PAIR_AT(rook_half_open_file), 1, 1, true},
    {"rook_seventh_rank", PAIR_AT(rook_seventh_rank), 1, 1, true},
    {"knight_outpost", PAIR_AT(knight_outpost), 1, 1, true},
    {"bishop_outpost", PAIR_AT(bishop_outpost), 1, 1, true},
    {"bishop_pawn_colour", PAIR_AT(bishop_pawn_colour), 1, 1, true},
    {"minor_behind_pawn", PAIR_AT(minor_behind_pawn), 1, 1, true},
    {"minor_king_distance", PAIR_AT(minor_king_distance), 1, 1, true},
    {"rook_queen_file", PAIR_AT(rook_queen_file), 1, 1, true},
    {"knight_rammed_pawns", PAIR_AT(knight_rammed_pawns), 1, 1, true},
    {"bishop_long_diagonal", PAIR_AT(bishop_long_diagonal), 1, 1, true},
    {"knight_pawns", PAIR_AT(knight_pawns), 1, 1, true},
    {"rook_pawns", PAIR_AT(rook_pawns), 1, 1, true},
    {"threat_by_pawn", PAIR_AT(threat_by_pawn), 1, PIECE_TYPES, false},
    {"threat_by_minor", PAIR_AT(threat_by_minor), 1, PIECE_TYPES, false},
    {"threat_by_rook", PAIR_AT(threat_by_rook), 1, PIECE_TYPES, false},
    {"hanging_piece", PAIR_AT(hanging_piece), 1, 1, true},
    {"threat_by_king", PAIR_AT(threat_by_king), 1, 1, true},
    {"pawn_push_threat", PAIR_AT(pawn_push_threat), 1, 1, true},
    {"space", PAIR_AT(space), 1, 1, true},
    {"tempo", PAIR_AT(tempo), 1, 1, true},
};
#undef PAIR_AT

// The writer must name every pair once, in order: the tables follow each
// other without a gap and end where the record ends.
static constexpr bool TablesCoverTheWeights() {
  // `next` is the pair at which the following table has to start. After material it is
  // PIECE_TYPES, and after square it has grown by PIECE_TYPES * SQUARE_COUNT. A field missing in
  // the middle shows up as a wrong start, and one missing at the end fails the last comparison.
  // The name strings are not compared with the fields, so a new row needs its name checked by eye.
  size_t next = 0;
  for (const WeightTable& t : WEIGHT_TABLES) {
    if (t.first != next) return false;
    next += static_cast<size_t>(t.tables) * static_cast<size_t>(t.length);
  }
  return next == static_cast<size_t>(TAPERED_WEIGHT_COUNT);
}
static_assert(TablesCoverTheWeights(), "WEIGHT_TABLES must list every field of TaperedWeights in order");

static constexpr int PAIRS_PER_LINE = 8;
static constexpr double ADAM_BETA1 = 0.9;
static constexpr double ADAM_BETA2 = 0.999;
// Keeps the step at 0 / epsilon = 0, instead of 0 / 0, for a weight whose gradient has been zero
// so far, such as one that no position counts.
static constexpr double ADAM_EPSILON = 1e-8;
// The bounds of k in FitScale, which searches between their logarithms; a best k outside them
// comes back as roughly the nearer bound.
static constexpr double SCALE_LOW = 1e-4;
static constexpr double SCALE_HIGH = 1e-1;
static constexpr int SCALE_STEPS = 100;
// Below this many positions a thread costs more than it saves.
static constexpr size_t ENTRIES_PER_THREAD = 20000;
static constexpr unsigned MAX_THREADS = 16;

// The entries hold offsets into the two count arrays, so the three vectors have to be emptied
// together.
void ClearTuneSet(TuneSet* set, int weight_count) {
  set->weight_count = weight_count;
  set->entries.clear();
  set->count_index.clear();
  set->count_value.clear();
}

// `index` and `value` run in parallel and must have the same length, because one count_length
// serves both. Each index must name a pair that the weights used later contain.
void AddCountedPosition(TuneSet* set, const std::vector<uint16_t>& index, const std::vector<int16_t>& value,
                        double mg_share, double eg_share, double result) {
  TuneEntry e;
  e.result = static_cast<float>(result);
  e.mg_share = static_cast<float>(mg_share);
  e.eg_share = static_cast<float>(eg_share);
  // Taken before the counts are appended, so it points at this position's first one. With 40
  // counts stored and 12 new ones, the entry gets 40 and 12, and the next starts at 52. The
  // offsets are 32 bits wide, which limits the total number of counts in a set.
  e.first_count = static_cast<uint32_t>(set->count_index.size());
  e.count_length = static_cast<uint32_t>(index.size());
  set->count_index.insert(set->count_index.end(), index.begin(), index.end());
  set->count_value.insert(set->count_value.end(), value.begin(), value.end());
  set->entries.push_back(e);
}

bool AddTracedPosition(TuneSet* set, const TaperedTrace& trace, double result) {
  if (trace.fixed) return false;
  std::vector<uint16_t> index;
  std::vector<int16_t> value;
  for (int i = 0; i < TAPERED_WEIGHT_COUNT; ++i) {
    // Zero counts add nothing to the score or the gradient, so leaving them out shortens the loops
    // that run over each entry in every epoch.
    if (trace.count[i] == 0) continue;
    index.push_back(static_cast<uint16_t>(i));
    value.push_back(static_cast<int16_t>(trace.count[i]));
  }
  double mg_share = static_cast<double>(trace.phase) / PHASE_MAX;
  // The division by SCALE_NORMAL is done in double first, so the integers after it do not
  // truncate. The scale shrinks the endgame half alone: at half of PHASE_MAX and half of
  // SCALE_NORMAL the shares are 0.5 and 0.25, so they need not add up to 1.
  double eg_share = static_cast<double>(trace.scale) / SCALE_NORMAL * (PHASE_MAX - trace.phase) / PHASE_MAX;
  AddCountedPosition(set, index, value, mg_share, eg_share, result);
  return true;
}

// Sums both halves over the entry's counts before weighting them by its shares. A single count of
// 2 on the pair {10, 20} with shares 0.5 and 0.5 gives 20 * 0.5 + 40 * 0.5 = 30.
double EntryScore(const TuneSet& set, const TuneEntry& e, const TuneWeights& w) {
  double mg = 0.0;
  double eg = 0.0;
  for (uint32_t j = e.first_count; j < e.first_count + e.count_length; ++j) {
    int i = set.count_index[j];
    double n = set.count_value[j];
    mg += n * w[2 * i];
    eg += n * w[2 * i + 1];
  }
  return mg * e.mg_share + eg * e.eg_share;
}

// Maps a score of 0 to 0.5. For a very negative x the exponential becomes infinite and the result
// is 0, which the callers can use as it is.
static inline double Sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }

double TuneError(const TuneSet& set, const TuneWeights& weights, double k) {
  // An empty set has no mean; returning 0 avoids dividing by zero.
  if (set.entries.empty()) return 0.0;
  double total = 0.0;
  for (const TuneEntry& e : set.entries) {
    double d = e.result - Sigmoid(k * EntryScore(set, e, weights));
    total += d * d;
  }
  return total / static_cast<double>(set.entries.size());
}

// The error is smooth with a single valley in log k over the range any
// sensible weights need: a golden-section search finds its bottom.
double FitScale(const TuneSet& set, const TuneWeights& weights) {
  // About 0.618, the ratio whose square equals one minus itself. Thanks to that, one of the two
  // probes is already in the right place after the interval shrinks, and each step costs a single
  // new pass over the set.
  const double golden = (std::sqrt(5.0) - 1.0) / 2.0;
  double low = std::log(SCALE_LOW);
  double high = std::log(SCALE_HIGH);
  double a = high - golden * (high - low);
  double b = low + golden * (high - low);
  double error_a = TuneError(set, weights, std::exp(a));
  double error_b = TuneError(set, weights, std::exp(b));
  for (int step = 0; step < SCALE_STEPS; ++step) {
    // The bottom lies on the side of the smaller error, so the part beyond the worse probe is
    // dropped. The first probes are about -6.57 and -4.94 in log k; if the left one wins, the
    // interval becomes -9.21 to -4.94 and the old left probe serves as the new right one. Equal
    // errors move the lower end up, so an empty set ends near SCALE_HIGH.
    if (error_a < error_b) {
      high = b;
      b = a;
      error_b = error_a;
      a = high - golden * (high - low);
      error_a = TuneError(set, weights, std::exp(a));
    } else {
      low = a;
      a = b;
      error_a = error_b;
      b = low + golden * (high - low);
      error_b = TuneError(set, weights, std::exp(b));
    }
  }
  return std::exp((low + high) / 2.0);
}

// The gradient of TuneError over the entries [begin, end), added to
// *gradient.
static void GradientPart(const TuneSet& set, const TuneWeights& weights, double k, size_t begin, size_t end,
                         std::vector<double>* gradient) {
  // Divides by the size of the whole set, not of the range, so that the parts computed by separate
  // threads simply add up to the full gradient.
  const double scale = 2.0 * k / static_cast<double>(set.entries.size());
  for (size_t p = begin; p < end; ++p) {
    const TuneEntry& e = set.entries[p];
    double s = Sigmoid(k * EntryScore(set, e, weights));
    // The chain rule through the square and the sigmoid, whose slope is s * (1 - s). A won game
    // scored 0 has s = 0.5 and gives -0.5 * 0.25 * scale; the negative sign makes the descent
    // raise weights that white has more of.
    double d = (s - e.result) * s * (1.0 - s) * scale;
    double d_mg = d * e.mg_share;
    double d_eg = d * e.eg_share;
    for (uint32_t j = e.first_count; j < e.first_count + e.count_length; ++j) {
      int i = set.count_index[j];
      double n = set.count_value[j];
      (*gradient)[2 * i] += n * d_mg;
      (*gradient)[2 * i + 1] += n * d_eg;
    }
  }
}

// The gradient of TuneError with respect to every weight; a large set is
// shared among the machine's cores.
static void Gradient(const TuneSet& set, const TuneWeights& weights, double k, std::vector<double>* gradient) {
  std::fill(gradient->begin(), gradient->end(), 0.0);
  const size_t total = set.entries.size();
  unsigned threads = std::thread::hardware_concurrency();
  if (threads > MAX_THREADS) threads = MAX_THREADS;
  // hardware_concurrency may return 0 when the number of cores is unknown; that case also takes
  // the single-threaded path.
  if (threads <= 1 || total < ENTRIES_PER_THREAD) {
    GradientPart(set, weights, k, 0, total, gradient);
    return;
  }
  // Each worker adds into a vector of its own, so no locking is needed. The outer vector gets its
  // full size before the first thread starts, which keeps the pointers &parts[t] valid.
  std::vector<std::vector<double>> parts(threads, std::vector<double>(gradient->size(), 0.0));
  std::vector<std::thread> workers;
  // Neighbouring ranges share their boundary formula, so they neither overlap nor leave a gap:
  // 20002 entries on 4 threads split at 5000, 10001 and 15001. std::cref is needed because
  // std::thread would otherwise copy the set and the weights.
  for (unsigned t = 0; t < threads; ++t)
    workers.emplace_back(GradientPart, std::cref(set), std::cref(weights), k, total * t / threads,
                         total * (t + 1) / threads, &parts[t]);
  // The parts may be read only after the workers have finished, so the joins come before the sum.
  for (std::thread& w : workers) w.join();
  for (const std::vector<double>& part : parts)
    for (size_t i = 0; i < gradient->size(); ++i) (*gradient)[i] += part[i];
}

bool FitOnly(const std::vector<std::string>& tables, TuneOptions* options) {
  // Starts with everything held and then frees the named tables. It is built in a local vector so
  // that an unknown name can return before `options` is touched. An empty list of names holds
  // every weight.
  std::vector<bool> held(2 * TAPERED_WEIGHT_COUNT, true);
  for (const std::string& name : tables) {
    const WeightTable* found = nullptr;
    for (const WeightTable& t : WEIGHT_TABLES)
      if (name == t.name) found = &t;
    if (found == nullptr) return false;
    const size_t pairs = static_cast<size_t>(found->tables) * static_cast<size_t>(found->length);
    for (size_t p = found->first; p < found->first + pairs; ++p) held[2 * p] = held[2 * p + 1] = false;
  }
  options->held = held;
  return true;
}

// Updates *weights in place, one step per epoch over the full set. An empty set leaves them as
// they were. When `held` is not empty it needs one element per weight, and with a validation set
// validate_every must not be 0, since the epoch is taken modulo it.
void FitWeights(const TuneSet& set, TuneWeights* weights, double k, const TuneOptions& options) {
  if (set.entries.empty()) return;
  const size_t n = weights->size();
  std::vector<double> gradient(n), first(n, 0.0), second(n, 0.0);
  const TuneWeights start = *weights;
  TuneWeights best = *weights;
  // The starting weights are the first candidate, as epoch 0, so the fit cannot return weights
  // with a higher validation error than the start. An empty validation set measures 0 throughout,
  // which nothing beats, and the start is returned.
  double best_validation = options.validation ? TuneError(*options.validation, best, k) : 0.0;
  int best_epoch = 0;
  double beta1_power = 1.0;
  double beta2_power = 1.0;
  for (int epoch = 1; epoch <= options.epochs; ++epoch) {
    Gradient(set, *weights, k, &gradient);
    // The derivative of prior * (weight - start)^2. It is zero in the first epoch and grows with
    // the distance moved.
    for (size_t i = 0; i < n; ++i) gradient[i] += 2.0 * options.prior * ((*weights)[i] - start[i]);
    beta1_power *= ADAM_BETA1;
    beta2_power *= ADAM_BETA2;
    for (size_t i = 0; i < n; ++i) {
      if (!options.held.empty() && options.held[i]) continue;
      first[i] = ADAM_BETA1 * first[i] + (1.0 - ADAM_BETA1) * gradient[i];
      second[i] = ADAM_BETA2 * second[i] + (1.0 - ADAM_BETA2) * gradient[i] * gradient[i];
      // The averages begin at zero and would be too small at first; dividing by one minus the
      // power of beta corrects this. In epoch 1, first is 0.1 * g and is divided by 0.1, and
      // second is likewise restored to g * g, so the step is close to `rate` whatever the size of
      // the gradient.
      double m = first[i] / (1.0 - beta1_power);
      double v = second[i] / (1.0 - beta2_power);
      (*weights)[i] -= options.rate * m / (std::sqrt(v) + ADAM_EPSILON);
    }
    const bool last = epoch == options.epochs;
    const bool reports = options.report_every > 0 && (epoch % options.report_every == 0 || last);
    // A reporting epoch also validates, so that its progress line can show both errors, and the
    // last epoch is measured even if it is no multiple of validate_every.
    const bool validates = options.validation != nullptr && (epoch % options.validate_every == 0 || last || reports);
    const double kept_out = validates ? TuneError(*options.validation, *weights, k) : 0.0;
    // The comparison is strict, so of equally good epochs the earliest is kept.
    if (validates && kept_out < best_validation) {
      best_validation = kept_out;
      best = *weights;
      best_epoch = epoch;
    }
    if (reports) {
      std::fprintf(stderr, "epoch %d  error %.7f", epoch, TuneError(set, *weights, k));
      if (validates) std::fprintf(stderr, "  kept out %.7f", kept_out);
      std::fputc('\n', stderr);
    }
  }
  // Without a validation set the weights of the last epoch stand.
  if (options.validation == nullptr) return;
  *weights = best;
  if (options.report_every > 0)
    std::fprintf(stderr, "kept the weights of epoch %d (kept-out error %.7f)\n", best_epoch, best_validation);
}

TuneWeights EngineWeights() {
  // Reads the record as a flat array of pairs, the same numbering as WeightTable::first and the
  // trace's counts. It relies on the record holding pairs and nothing else.
  const TaperedPair* pairs = reinterpret_cast<const TaperedPair*>(&tapered_weights);
  TuneWeights w(2 * TAPERED_WEIGHT_COUNT);
  for (int i = 0; i < TAPERED_WEIGHT_COUNT; ++i) {
    w[2 * i] = pairs[i].mg;
    w[2 * i + 1] = pairs[i].eg;
  }
  return w;
}

static void AppendPairs(std::string* out, const TuneWeights& w, size_t first, int length, const char* indent) {
  char text[64];
  for (int i = 0; i < length; ++i) {
    // The indent opens each row and a newline closes it after eight pairs or after the last one,
    // so 13 pairs make rows of 8 and 5.
    if (i % PAIRS_PER_LINE == 0) *out += indent;
    size_t p = first + static_cast<size_t>(i);
    // lround rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    std::snprintf(text, sizeof text, "{%ld, %ld},", std::lround(w[2 * p]), std::lround(w[2 * p + 1]));
    *out += text;
    *out += (i % PAIRS_PER_LINE == PAIRS_PER_LINE - 1 || i == length - 1) ? "\n" : " ";
  }
}

// `origin` must be a single line, because only its first line would fall inside the comment it is
// written to.
std::string WeightsSource(const TuneWeights& w, const std::string& origin) {
  std::string out;
  out += "// The tapered evaluation's weights: {middlegame, endgame} in points, pawn = 80.\n";
  out += "// Made by: " + origin + "\n";
  out += "#include \"eval/teval_weights.h\"\n\n// clang-format off\n";
  out += "const TaperedWeights tapered_weights = {\n";
  char text[96];
  // Designated initializers must follow the order of declaration in C++, which the order of
  // WEIGHT_TABLES provides.
  for (const WeightTable& t : WEIGHT_TABLES) {
    if (t.lone) {
      std::snprintf(text, sizeof text, "    .%s = {%ld, %ld},\n", t.name, std::lround(w[2 * t.first]),
                    std::lround(w[2 * t.first + 1]));
      out += text;
      continue;
    }
    out += std::string("    .") + t.name + " = {\n";
    if (t.tables == 1) {
      AppendPairs(&out, w, t.first, t.length, "        ");
    } else {
      // A field of several tables gets an inner pair of braces for each; table number `table`
      // starts `table * length` pairs after the field's first.
      for (int table = 0; table < t.tables; ++table) {
        out += "        {\n";
        AppendPairs(&out, w, t.first + static_cast<size_t>(table) * t.length, t.length, "            ");
        out += "        },\n";
      }
    }
    out += "    },\n";
  }
  out += "};\n// clang-format on\n";
  return out;
}
