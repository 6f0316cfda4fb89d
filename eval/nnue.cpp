#include "eval/nnue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "board/chess960.h"
#include "eval/nnue_builtin.h"
#include "eval/nnue_kernels.h"

namespace {

// The net in use. Static storage of the largest width, so that no search
// ever waits on memory; a load fills it only once the file has passed
// every test.
struct ActiveNet {
  int hidden;
  alignas(64) int16_t feature_weights[NET_FEATURES * MAX_NET_HIDDEN];
  alignas(64) int16_t feature_bias[MAX_NET_HIDDEN];
  alignas(64) int16_t output_weights[2 * MAX_NET_HIDDEN];
  // The output weights as 256 * high + low, for the vector code.
  alignas(64) int16_t output_high[2 * MAX_NET_HIDDEN];
  alignas(64) int16_t output_low[2 * MAX_NET_HIDDEN];
  int32_t output_bias;
};

ActiveNet net;
std::string net_provenance;
std::string net_description;
std::string net_file_name;
// No file is called so: an interface that sends it back as EvalFile asks
// for the built-in net, whichever that is in this build.
const char BUILT_IN_NET_NAME[] = "<built-in>";

// A board holds at most 64 pieces; a move takes away and adds at most 3.
constexpr int MAX_MOVE_TERMS = 3;

const int16_t* FeatureRow(int index) { return net.feature_weights + static_cast<size_t>(index) * net.hidden; }

void SplitOutputWeight(int16_t weight, int16_t* high, int16_t* low) {
  int l = static_cast<int8_t>(static_cast<uint8_t>(weight & 0xFF));
  *low = static_cast<int16_t>(l);
  *high = static_cast<int16_t>((weight - l) / 256);
}

std::string Hex8(uint64_t checksum) {
  char text[9];
  std::snprintf(text, sizeof(text), "%08llx", static_cast<unsigned long long>(checksum >> 32));
  return text;
}

void Install(const NetParameters& p, const std::string& description) {
  net.hidden = p.hidden;
  std::copy(p.feature_weights.begin(), p.feature_weights.end(), net.feature_weights);
  std::copy(p.feature_bias.begin(), p.feature_bias.end(), net.feature_bias);
  std::copy(p.output_weights.begin(), p.output_weights.end(), net.output_weights);
  for (size_t i = 0; i < p.output_weights.size(); ++i)
    SplitOutputWeight(p.output_weights[i], &net.output_high[i], &net.output_low[i]);
  net.output_bias = p.output_bias;
  net_provenance = p.provenance;
  net_description = description;
}

std::string Shape(int hidden) { return "(" + std::to_string(NET_FEATURES) + "x" + std::to_string(hidden) + "x2)"; }

// The additions and removals of a move for one perspective.
struct MoveTerms {
  const int16_t* adds[MAX_MOVE_TERMS];
  const int16_t* removes[MAX_MOVE_TERMS];
  int add_count = 0;
  int remove_count = 0;
};

MoveTerms TermsOf(const NetMoveChange& c, int perspective) {
  MoveTerms t;
  if (c.piece != EMPTY) {
    t.removes[t.remove_count++] = FeatureRow(NetFeatureIndex(perspective, c.color, c.piece, c.from));
    t.adds[t.add_count++] = FeatureRow(NetFeatureIndex(perspective, c.color, c.placed, c.to));
  }
  if (c.captured != EMPTY)
    t.removes[t.remove_count++] = FeatureRow(NetFeatureIndex(perspective, c.color ^ 1, c.captured, c.captured_square));
  if (c.rook_from >= 0) {
    t.removes[t.remove_count++] = FeatureRow(NetFeatureIndex(perspective, c.color, ROOK, c.rook_from));
    t.adds[t.add_count++] = FeatureRow(NetFeatureIndex(perspective, c.color, ROOK, c.rook_to));
  }
  return t;
}

using AccumulateKernel = void (*)(int16_t*, const int16_t*, const int16_t* const*, int, const int16_t* const*, int,
                                  int);

void Refresh(NetAccumulator* acc, AccumulateKernel accumulate) {
  for (int perspective = WHITE; perspective <= BLACK; ++perspective) {
    const int16_t* rows[SQUARE_COUNT];
    int count = 0;
    for (int s = 0; s < SQUARE_COUNT; ++s)
      if (board[s].piece != EMPTY) rows[count++] = FeatureRow(NetFeatureIndex(perspective, board[s].color, board[s].piece, s));
    accumulate(acc->values[perspective], net.feature_bias, rows, count, nullptr, 0, net.hidden);
  }
}

void Apply(const NetAccumulator& parent, NetAccumulator* child, const NetMoveChange& change,
           AccumulateKernel accumulate) {
  for (int perspective = WHITE; perspective <= BLACK; ++perspective) {
    MoveTerms t = TermsOf(change, perspective);
    accumulate(child->values[perspective], parent.values[perspective], t.adds, t.add_count, t.removes,
               t.remove_count, net.hidden);
  }
}

void ChangeFeature(NetAccumulator* acc, int color, int piece, int square, bool add) {
  for (int perspective = WHITE; perspective <= BLACK; ++perspective) {
    const int16_t* row = FeatureRow(NetFeatureIndex(perspective, color, piece, square));
    int16_t* values = acc->values[perspective];
#ifdef VARNHOLT_AVX2
    AccumulateAvx2(values, values, &row, add ? 1 : 0, &row, add ? 0 : 1, net.hidden);
#else
    AccumulatePortable(values, values, &row, add ? 1 : 0, &row, add ? 0 : 1, net.hidden);
#endif
  }
}

// The output sum through the integer formula: the sum over QA plus the
// bias is the output in QA * QB units, which SCALE turns into points.
// Division truncates toward zero, so a position and its mirror image agree.
int ScoreOf(int64_t sum) {
  int64_t output = sum / NET_QA + net.output_bias;
  return static_cast<int>(output * NET_SCALE / (NET_QA * NET_QB));
}

bool LoadBuiltIn() {
  std::string error;
  if (LoadNetImage(builtin_net_bytes, builtin_net_size, nullptr, &error)) return true;
  // A build whose net does not load plays on with an all-zero net (every
  // score 0) rather than not start; the message says why.
  std::fprintf(stderr, "%s\n", error.c_str());
  Install(EmptyNetParameters(NET_HIDDEN_STEP), "no net: " + error);
  return false;
}

// The built-in net is in use from the start of the program.
[[maybe_unused]] const bool built_in_loaded = LoadBuiltIn();

}  // namespace

int NetFeatureIndex(int perspective, int color, int piece, int square) {
  int relative = color == perspective ? 0 : NET_FEATURES / 2;
  int seen = perspective == WHITE ? square : square ^ 56;
  return relative + (piece - 1) * SQUARE_COUNT + seen;
}

NetMoveChange DescribeNetMove(Move move) {
  NetMoveChange c;
  c.color = side;
  c.from = move.from;
  c.to = move.to;
  c.piece = board[c.from].piece;
  c.placed = (move.bits & MOVE_PROMOTION) ? static_cast<int>(move.promote) : c.piece;
  c.captured = EMPTY;
  c.captured_square = -1;
  c.rook_from = -1;
  c.rook_to = -1;
  if (move.bits & MOVE_CASTLE) {
    if (chess960) {
      Castle960 castle_move;
      if (!Castle960Of(move, &castle_move)) {
        c.piece = EMPTY;
        return c;
      }
      c.from = castle_move.king_from;
      c.to = castle_move.king_to;
      c.rook_from = castle_move.rook_from;
      c.rook_to = castle_move.rook_to;
    } else {
      // The king's two-square step; its rook comes from the corner on that
      // side and lands on the square the king crossed.
      bool king_side = c.to > c.from;
      c.rook_from = king_side ? c.from + 3 : c.from - 4;
      c.rook_to = king_side ? c.from + 1 : c.from - 1;
    }
    c.piece = c.placed = KING;
    return c;
  }
  if (move.bits & MOVE_EN_PASSANT) {
    c.captured = PAWN;
    c.captured_square = side == WHITE ? c.to - 8 : c.to + 8;
  } else if (board[c.to].color == (side ^ 1)) {
    c.captured = board[c.to].piece;
    c.captured_square = c.to;
  }
  return c;
}

void RefreshNetAccumulatorPortable(NetAccumulator* acc) { Refresh(acc, AccumulatePortable); }

void ApplyMoveToAccumulatorPortable(const NetAccumulator& parent, NetAccumulator* child, const NetMoveChange& change) {
  Apply(parent, child, change, AccumulatePortable);
}

int EvaluateNetPortable(const NetAccumulator& acc, int side_to_move) {
  return ScoreOf(OutputSumPortable(acc.values[side_to_move], acc.values[side_to_move ^ 1], net.output_weights,
                                   net.hidden));
}

#ifdef VARNHOLT_AVX2
bool NetUsesAvx2() { return true; }

void RefreshNetAccumulator(NetAccumulator* acc) { Refresh(acc, AccumulateAvx2); }

void ApplyMoveToAccumulator(const NetAccumulator& parent, NetAccumulator* child, const NetMoveChange& change) {
  Apply(parent, child, change, AccumulateAvx2);
}

int EvaluateNet(const NetAccumulator& acc, int side_to_move) {
  return ScoreOf(OutputSumAvx2(acc.values[side_to_move], acc.values[side_to_move ^ 1], net.output_high,
                               net.output_low, net.hidden));
}
#else
bool NetUsesAvx2() { return false; }

void RefreshNetAccumulator(NetAccumulator* acc) { RefreshNetAccumulatorPortable(acc); }

void ApplyMoveToAccumulator(const NetAccumulator& parent, NetAccumulator* child, const NetMoveChange& change) {
  ApplyMoveToAccumulatorPortable(parent, child, change);
}

int EvaluateNet(const NetAccumulator& acc, int side_to_move) { return EvaluateNetPortable(acc, side_to_move); }
#endif

void AddNetFeature(NetAccumulator* acc, int color, int piece, int square) {
  ChangeFeature(acc, color, piece, square, true);
}

void RemoveNetFeature(NetAccumulator* acc, int color, int piece, int square) {
  ChangeFeature(acc, color, piece, square, false);
}

bool LoadNetImage(const uint8_t* data, size_t size, const char* name, std::string* error) {
  NetParameters p;
  uint64_t checksum = 0;
  std::string shown = name != nullptr ? name : "built-in net";
  if (!DecodeNet(data, size, shown, &p, &checksum, error)) return false;
  std::string identity = "varnholt-" + Hex8(checksum) + " " + Shape(p.hidden);
  Install(p, name != nullptr ? "net " + shown + " " + identity : "built-in net " + identity);
  net_file_name = name != nullptr ? name : BUILT_IN_NET_NAME;
  return true;
}

bool LoadNetFile(const char* path, std::string* error) {
  NetParameters p;
  uint64_t checksum = 0;
  if (!ReadNetFile(path, &p, &checksum, error)) return false;
  Install(p, "net file " + std::string(path) + " varnholt-" + Hex8(checksum) + " " + Shape(p.hidden));
  net_file_name = path;
  return true;
}

void UseBuiltInNet() { LoadBuiltIn(); }

int NetHiddenSize() { return net.hidden; }

const char* NetProvenance() { return net_provenance.c_str(); }

const char* NetDescription() { return net_description.c_str(); }

const char* NetFileName() { return net_file_name.c_str(); }

const char* BuiltInNetName() { return BUILT_IN_NET_NAME; }
