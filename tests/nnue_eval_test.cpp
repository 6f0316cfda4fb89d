// The evaluation net: the feature index and the integer formula against
// hand-worked numbers, the incremental accumulators against fresh sums over
// random games (castles of both kinds and of Chess960, en passant, every
// promotion, null moves, take backs), colour symmetry, the material-only
// starting net, the file reader's refusals, and the AVX2 code against the
// portable code.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/board.h"
#include "board/chess960.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "eval/nnue.h"
#include "eval/nnue_builtin.h"
#include "eval/nnue_file.h"
#include "eval/nnue_material.h"
#include "search/newgame.h"
#include "engine_setup.h"
#include "position_helpers.h"

namespace {

// Accumulator values sit mostly inside the activation's [0, QA] with these
// ranges, so the clamp, the square and both halves all matter; the output
// weights use the whole int16 range, the vector code's hardest case.
struct NetRanges {
  int feature_low, feature_high;
  int bias_low, bias_high;
  int output_low, output_high;
};
constexpr NetRanges ORDINARY = {-40, 40, -60, 200, -32768, 32767};
// Sums far outside int16: the accumulators wrap, and every path must wrap
// alike.
constexpr NetRanges WRAPPING = {-20000, 20000, -30000, 30000, -300, 300};

NetParameters RandomNet(int hidden, uint32_t seed, const NetRanges& r) {
  std::mt19937 rng(seed);
  auto in = [&](int low, int high) {
    return static_cast<int16_t>(std::uniform_int_distribution<int>(low, high)(rng));
  };
  NetParameters p = EmptyNetParameters(hidden);
  for (int16_t& w : p.feature_weights) w = in(r.feature_low, r.feature_high);
  for (int16_t& b : p.feature_bias) b = in(r.bias_low, r.bias_high);
  for (int16_t& w : p.output_weights) w = in(r.output_low, r.output_high);
  p.output_bias = std::uniform_int_distribution<int32_t>(-5000000, 5000000)(rng);
  p.provenance = "random test net, seed " + std::to_string(seed);
  return p;
}

void Use(const NetParameters& p, const char* name = "test net") {
  std::vector<uint8_t> image = EncodeNet(p);
  std::string error;
  ASSERT_TRUE(LoadNetImage(image.data(), image.size(), name, &error)) << error;
}

// The used part of both perspectives.
bool SameSums(const NetAccumulator& a, const NetAccumulator& b) {
  size_t bytes = sizeof(int16_t) * NetHiddenSize();
  return std::memcmp(a.values[WHITE], b.values[WHITE], bytes) == 0 &&
         std::memcmp(a.values[BLACK], b.values[BLACK], bytes) == 0;
}

NetAccumulator Fresh() {
  NetAccumulator acc;
  RefreshNetAccumulatorPortable(&acc);
  return acc;
}

std::string Fen() {
  char fen[FEN_TEXT_SIZE];
  PositionToFen(fen);
  return fen;
}

class NetTest : public testing::Test {
 protected:
  void SetUp() override {
    InitEngineForTests();
    chess960 = 0;
  }
  void TearDown() override {
    chess960 = 0;
    UseBuiltInNet();
  }
};

TEST_F(NetTest, FeatureIndexFollowsTheFileLayout) {
  struct Case {
    int perspective, color, piece, square, index;
  } cases[] = {
      {WHITE, WHITE, PAWN, 0, 0},                      // own pawn a1
      {WHITE, WHITE, KNIGHT, 6, 64 + 6},               // own knight g1
      {WHITE, BLACK, KING, 63, 384 + 5 * 64 + 63},     // their king h8
      {BLACK, BLACK, PAWN, 0, 56},                     // own pawn a1 seen from black: a8
      {BLACK, BLACK, KNIGHT, 62, 64 + 6},              // black's g8 knight is its "g1"
      {BLACK, WHITE, QUEEN, 3, 384 + 4 * 64 + 59},     // their queen d1 seen as d8
      {WHITE, BLACK, ROOK, 56, 384 + 3 * 64 + 56},     // their rook a8
  };
  for (const Case& c : cases)
    EXPECT_EQ(NetFeatureIndex(c.perspective, c.color, c.piece, c.square), c.index)
        << c.perspective << " " << c.color << " " << c.piece << " " << c.square;
}

// Kings e1 and e8, a white pawn on a2. Worked by hand from the format:
// white's sums are (300, -5, 30, 40), black's (300, -5, 30, 7); both clamp
// to [0, 255] and square.
TEST_F(NetTest, IntegerFormulaMatchesWorkedExample) {
  constexpr int N = NET_HIDDEN_STEP;
  NetParameters p = EmptyNetParameters(N);
  auto weight = [&](int feature, int neuron) -> int16_t& { return p.feature_weights[feature * N + neuron]; };
  p.feature_bias[0] = 300;
  p.feature_bias[1] = -5;
  weight(NetFeatureIndex(WHITE, WHITE, KING, 4), 2) = 30;  // the same row as black's own king on e8
  weight(NetFeatureIndex(WHITE, WHITE, PAWN, 8), 3) = 40;
  weight(NetFeatureIndex(BLACK, WHITE, PAWN, 8), 3) = 7;
  p.output_weights[0] = 16;
  p.output_weights[2] = 32;
  p.output_weights[3] = 48;
  p.output_weights[N + 3] = -80;  // the other side's half
  p.output_bias = -32000;
  Use(p);
  SetUpFEN("4k3/8/8/8/8/8/P7/4K3 w - - 0 1", 1);
  NetAccumulator acc = Fresh();
  ASSERT_EQ(acc.values[WHITE][3], 40);
  ASSERT_EQ(acc.values[BLACK][3], 7);
  // White: 16 * (255^2 + 2 * 30^2 + 3 * 40^2 - 5 * 7^2) = 1142080; over 255,
  // 4478; (4478 - 32000) * 320 / 261120 = -33.7, truncated to -33.
  // Black: 16 * (255^2 + 2 * 30^2 + 3 * 7^2 - 5 * 40^2) = 943552; over 255,
  // 3700; (3700 - 32000) * 320 / 261120 = -34.7, truncated to -34.
  struct Case {
    int side;
    int score;
  } cases[] = {{WHITE, -33}, {BLACK, -34}};
  for (const Case& c : cases) {
    EXPECT_EQ(EvaluateNetPortable(acc, c.side), c.score) << c.side;
    EXPECT_EQ(EvaluateNet(acc, c.side), c.score) << c.side;
  }
}

// What the random games have made, so that the test fails when a kind of
// move never came up.
struct Tally {
  int castles[2][2] = {};  // [chess960][queen side]
  int en_passant = 0;
  int promotions[PIECE_TYPES] = {};
  int null_moves = 0;
  int back_to_root = 0;
  int positions = 0;
};

bool IsSpecial(Move m) { return (m.bits & (MOVE_CASTLE | MOVE_EN_PASSANT | MOVE_PROMOTION)) != 0; }

// Plays random games from the current position with two accumulator
// stacks, one updated by the vector code and one by the portable code, and
// holds every ply's to a fresh sum, on the way up and on the way back down.
class Walker {
 public:
  Walker(std::mt19937* rng, Tally* tally) : rng_(rng), tally_(tally) {}

  void Run(int steps) {
    root_fen_ = Fen();
    ply = 0;
    RefreshNetAccumulator(&fast_[0]);
    RefreshNetAccumulatorPortable(&portable_[0]);
    depth_ = 0;
    for (int i = 0; i < steps && !HasFailure(); ++i) {
      int r = static_cast<int>((*rng_)() % 32);
      if (depth_ > 0 && r == 0) {
        BackTo(static_cast<int>((*rng_)() % depth_));
      } else if (depth_ + 1 >= MAX_DEPTH) {
        BackTo(0);
      } else if (r == 1 && !InCheck(side)) {
        NullMove();
      } else if (!RandomMove()) {
        BackTo(0);
      }
    }
    BackTo(0);
    EXPECT_EQ(Fen(), root_fen_);
  }

 private:
  static constexpr int MAX_DEPTH = 100;

  bool HasFailure() const { return testing::Test::HasFailure(); }

  void Check(const char* what) {
    ++tally_->positions;
    NetAccumulator fresh = Fresh();
    ASSERT_TRUE(SameSums(fast_[depth_], fresh)) << what << " at depth " << depth_ << ": " << Fen();
    ASSERT_TRUE(SameSums(portable_[depth_], fresh)) << what << " (portable) at depth " << depth_ << ": " << Fen();
    ASSERT_EQ(EvaluateNet(fast_[depth_], side), EvaluateNetPortable(fresh, side)) << Fen();
  }

  void NullMove() {
    ASSERT_EQ(MakeNullMove(), 1);
    fast_[depth_ + 1] = fast_[depth_];
    portable_[depth_ + 1] = portable_[depth_];
    null_[++depth_] = true;
    ++tally_->null_moves;
    Check("null move");
  }

  void Count(Move m, const NetMoveChange& change) {
    if (m.bits & MOVE_CASTLE) {
      // A queen-side castle's king ends on the c file.
      ++tally_->castles[chess960 ? 1 : 0][FileOf(change.to) == 2 ? 1 : 0];
    }
    if (m.bits & MOVE_EN_PASSANT) ++tally_->en_passant;
    if (m.bits & MOVE_PROMOTION) ++tally_->promotions[m.promote];
  }

  // A legal move, three times in four a castle, an en-passant capture or a
  // promotion when one is on offer; false when there is none.
  bool RandomMove() {
    GenerateMoves();
    std::vector<Move> all, special;
    for (int j = ply_first[ply]; j < ply_end[ply]; ++j) {
      all.push_back(move_list[j].move);
      if (IsSpecial(move_list[j].move)) special.push_back(move_list[j].move);
    }
    std::shuffle(all.begin(), all.end(), *rng_);
    std::shuffle(special.begin(), special.end(), *rng_);
    if ((*rng_)() % 4 != 0) all.insert(all.begin(), special.begin(), special.end());
    for (Move m : all) {
      NetMoveChange change = DescribeNetMove(m);
      if (!MakeMove(m)) continue;
      ApplyMoveToAccumulator(fast_[depth_], &fast_[depth_ + 1], change);
      ApplyMoveToAccumulatorPortable(portable_[depth_], &portable_[depth_ + 1], change);
      null_[++depth_] = false;
      Count(m, change);
      Check(MoveToText(m));
      return true;
    }
    return false;
  }

  void BackTo(int target) {
    while (depth_ > target && !HasFailure()) {
      if (null_[depth_])
        TakeBackNullMove();
      else
        TakeBack();
      --depth_;
      Check("take back");
    }
    if (target == 0) ++tally_->back_to_root;
  }

  std::mt19937* rng_;
  Tally* tally_;
  std::string root_fen_;
  int depth_ = 0;
  NetAccumulator fast_[MAX_DEPTH + 1];
  NetAccumulator portable_[MAX_DEPTH + 1];
  bool null_[MAX_DEPTH + 1] = {};
};

// Standard starts that offer both castles, en passant and promotions soon.
const char* const STANDARD_STARTS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/ppp2ppp/8/3pP3/8/8/PPP2PPP/R3K2R w KQkq d6 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "4k3/1P4P1/8/8/8/8/1p4p1/4K3 w - - 0 1",
};
// Chess960 castles where the king lands on its rook's square (b1 king, g1
// rook), where the rook lands on the king's (f1 king, h1 rook), and where
// the king does not move (g1 king, h1 rook).
const char* const CHESS960_STARTS[] = {
    "rk4r1/pppppppp/8/8/8/8/PPPPPPPP/RK4R1 w AGag - 0 1",
    "r4k1r/pppppppp/8/8/8/8/PPPPPPPP/R4K1R w AHah - 0 1",
    "r5kr/pppppppp/8/8/8/8/PPPPPPPP/R5KR w AHah - 0 1",
};
const int CHESS960_NUMBERS[] = {0, 95, 333, 518, 700, 959};

#ifdef VARNHOLT_SHORT_WALKS
constexpr int WALK_STEPS = 300;
#else
constexpr int WALK_STEPS = 3000;
#endif

void WalkEverywhere(uint32_t seed, Tally* tally) {
  std::mt19937 rng(seed);
  for (const char* fen : STANDARD_STARTS) {
    chess960 = 0;
    SetUpFEN(fen, 1);
    std::make_unique<Walker>(&rng, tally)->Run(WALK_STEPS);
    if (testing::Test::HasFailure()) return;
  }
  chess960 = 1;
  for (const char* fen : CHESS960_STARTS) {
    SetUpFEN(fen, 1);
    std::make_unique<Walker>(&rng, tally)->Run(WALK_STEPS);
    if (testing::Test::HasFailure()) return;
  }
  for (int number : CHESS960_NUMBERS) {
    ASSERT_EQ(SetUpChess960Start(number, 1), 1);
    std::make_unique<Walker>(&rng, tally)->Run(WALK_STEPS);
    if (testing::Test::HasFailure()) return;
  }
  chess960 = 0;
}

TEST_F(NetTest, IncrementalSumsMatchFreshSumsOverRandomGames) {
  struct Case {
    int hidden;
    uint32_t seed;
    const NetRanges* ranges;
  } cases[] = {{256, 1, &ORDINARY}, {NET_HIDDEN_STEP, 2, &WRAPPING}, {MAX_NET_HIDDEN, 3, &ORDINARY}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hidden);
    Use(RandomNet(c.hidden, c.seed, *c.ranges));
    Tally tally;
    WalkEverywhere(c.seed, &tally);
    if (HasFailure()) return;
    EXPECT_GT(tally.castles[0][0], 0) << "standard king side";
    EXPECT_GT(tally.castles[0][1], 0) << "standard queen side";
    EXPECT_GT(tally.castles[1][0], 0) << "Chess960 king side";
    EXPECT_GT(tally.castles[1][1], 0) << "Chess960 queen side";
    EXPECT_GT(tally.en_passant, 0);
    for (int piece : {KNIGHT, BISHOP, ROOK, QUEEN}) EXPECT_GT(tally.promotions[piece], 0) << piece;
    EXPECT_GT(tally.null_moves, 0);
    EXPECT_GT(tally.back_to_root, 1);
  }
}

// Taking a piece off and putting it back, one feature at a time.
TEST_F(NetTest, SingleFeatureChangesMatchFreshSums) {
  Use(RandomNet(256, 4, ORDINARY));
  SetUpFEN("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 1);
  NetAccumulator acc;
  RefreshNetAccumulator(&acc);
  const NetAccumulator start = acc;
  for (int s = 0; s < SQUARE_COUNT; ++s) {
    BoardSquare here = board[s];
    if (here.piece == EMPTY) continue;
    RemoveNetFeature(&acc, here.color, here.piece, s);
    board[s] = BoardSquare{EMPTY, NO_COLOR};  // only the net reads the board here
    NetAccumulator without = Fresh();
    board[s] = here;
    ASSERT_TRUE(SameSums(acc, without)) << s;
    AddNetFeature(&acc, here.color, here.piece, s);
    ASSERT_TRUE(SameSums(acc, start)) << s;
  }
}

// Positions from random play, for the tests that only look at positions.
std::vector<std::string> SamplePositions(uint32_t seed, int count) {
  std::mt19937 rng(seed);
  std::vector<std::string> fens;
  chess960 = 0;
  const char* const starts[] = {STANDARD_STARTS[0], STANDARD_STARTS[2], STANDARD_STARTS[3]};
  while (static_cast<int>(fens.size()) < count) {
    SetUpFEN(starts[fens.size() % 3], 1);
    int length = static_cast<int>(rng() % 120);
    for (int i = 0; i < length; ++i) {
      if (!PlayRandomLegalMove(rng)) break;
    }
    ply = 0;
    fens.push_back(Fen());
  }
  return fens;
}

// The position with the board turned over and the colours swapped, as the
// net sees it: only the pieces matter.
void MirrorPieces() {
  BoardSquare mirrored[SQUARE_COUNT];
  for (int s = 0; s < SQUARE_COUNT; ++s) {
    BoardSquare from = board[s ^ 56];
    mirrored[s] = from.piece == EMPTY ? from : BoardSquare{from.piece, static_cast<int8_t>(from.color ^ 1)};
  }
  std::memcpy(board, mirrored, sizeof(mirrored));
}

TEST_F(NetTest, MirrorImageScoresAlike) {
  std::vector<std::string> fens = SamplePositions(5, 300);
  Use(RandomNet(256, 6, ORDINARY));
  for (const std::string& fen : fens) {
    SetUpFEN(fen.c_str(), 1);
    NetAccumulator acc;
    RefreshNetAccumulator(&acc);
    int score = EvaluateNet(acc, side);
    MirrorPieces();
    NetAccumulator mirror;
    RefreshNetAccumulator(&mirror);
    MirrorPieces();
    ASSERT_EQ(EvaluateNet(mirror, side ^ 1), score) << fen;
    ASSERT_EQ(EvaluateNetPortable(mirror, side ^ 1), score) << fen;
  }
}

int MaterialBalance() {
  static const int points[PIECE_TYPES] = {0, 80, 260, 260, 400, 800, 0};
  int balance = 0;
  for (const BoardSquare& s : board)
    if (s.piece != EMPTY) balance += s.color == side ? points[s.piece] : -points[s.piece];
  return balance;
}

// The starting net is exact: the bound is zero points, for any position
// whose piece counts a game can reach.
TEST_F(NetTest, MaterialNetScoresTheMaterialBalance) {
  Use(MaterialNetParameters());
  struct Case {
    const char* fen;
    int balance;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},
      {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", 80},
      {"4k3/8/8/8/8/8/P7/4K3 b - - 0 1", -80},
      {"r3k3/8/8/8/8/8/8/1N2K3 w - - 0 1", -140},
      {"QQQQQQQQ/Q7/8/8/8/8/8/k1K5 b - - 0 1", -7200},  // nine queens
      {"NNNNNNNN/NN6/8/8/8/8/8/k1K5 w - - 0 1", 2600},  // ten knights
      {"k7/pppppppp/8/8/8/8/8/1K6 w - - 0 1", -640},
      {"kqrrbbnn/8/8/8/8/8/8/1K6 b - - 0 1", 2640},
  };
  for (const Case& c : cases) {
    SetUpFEN(c.fen, 1);
    NetAccumulator acc;
    RefreshNetAccumulator(&acc);
    EXPECT_EQ(MaterialBalance(), c.balance) << c.fen;
    EXPECT_EQ(EvaluateNet(acc, side), c.balance) << c.fen;
    EXPECT_EQ(EvaluateNetPortable(acc, side), c.balance) << c.fen;
  }
  for (const std::string& fen : SamplePositions(7, 300)) {
    SetUpFEN(fen.c_str(), 1);
    NetAccumulator acc;
    RefreshNetAccumulator(&acc);
    ASSERT_EQ(EvaluateNet(acc, side), MaterialBalance()) << fen;
  }
  EXPECT_NE(std::string(NetProvenance()).find("material-only starting net"), std::string::npos);
}

TEST_F(NetTest, BuiltInNetLoadsAndNamesItself) {
  NetParameters p;
  uint64_t checksum = 0;
  std::string error;
  ASSERT_TRUE(DecodeNet(builtin_net_bytes, builtin_net_size, "built-in", &p, &checksum, &error)) << error;
  UseBuiltInNet();
  char expected[64];
  std::snprintf(expected, sizeof(expected), "built-in net varnholt-%08llx (768x%dx2)",
                static_cast<unsigned long long>(checksum >> 32), p.hidden);
  EXPECT_STREQ(NetDescription(), expected);
  EXPECT_EQ(NetProvenance(), p.provenance);
  EXPECT_FALSE(p.provenance.empty());
  EXPECT_EQ(NetHiddenSize(), p.hidden);
}

std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() /
          ("varnholt-net-" + std::to_string(getpid()) + "-" + name + ".vnn"))
      .string();
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
}

std::vector<int> ScoresOf(const std::vector<std::string>& fens) {
  std::vector<int> scores;
  for (const std::string& fen : fens) {
    SetUpFEN(fen.c_str(), 1);
    NetAccumulator acc;
    RefreshNetAccumulator(&acc);
    scores.push_back(EvaluateNet(acc, side));
  }
  return scores;
}

TEST_F(NetTest, WrittenFileReadsBackAndScoresTheSame) {
  std::vector<std::string> fens = SamplePositions(8, 50);
  NetParameters p = RandomNet(512, 9, ORDINARY);
  p.provenance = "test net: seed 9, \xc3\xa9t\xc3\xa9";
  Use(p);
  std::vector<int> in_memory = ScoresOf(fens);
  UseBuiltInNet();

  std::string path = TempPath("roundtrip");
  std::string error;
  ASSERT_TRUE(WriteNetFile(path.c_str(), p, &error)) << error;
  ASSERT_TRUE(LoadNetFile(path.c_str(), &error)) << error;
  std::remove(path.c_str());
  EXPECT_EQ(ScoresOf(fens), in_memory);
  EXPECT_EQ(NetProvenance(), p.provenance);
  EXPECT_EQ(NetHiddenSize(), 512);
  EXPECT_EQ(std::string(NetDescription()).rfind("net file " + path + " varnholt-", 0), 0u) << NetDescription();
  EXPECT_NE(std::string(NetDescription()).find("(768x512x2)"), std::string::npos) << NetDescription();

  NetParameters read;
  uint64_t checksum = 0;
  std::vector<uint8_t> image = EncodeNet(p);
  ASSERT_TRUE(DecodeNet(image.data(), image.size(), "image", &read, &checksum, &error)) << error;
  EXPECT_EQ(read.feature_weights, p.feature_weights);
  EXPECT_EQ(read.feature_bias, p.feature_bias);
  EXPECT_EQ(read.output_weights, p.output_weights);
  EXPECT_EQ(read.output_bias, p.output_bias);
  EXPECT_EQ(image.size(), NetFileSize(512, p.provenance.size()));
}

void PutU32(std::vector<uint8_t>* bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Rewrites the checksum so that only the planted fault is wrong.
void Reseal(std::vector<uint8_t>* bytes) {
  size_t at = bytes->size() - 8;
  uint64_t sum = Fnv1a64(bytes->data(), at);
  for (int i = 0; i < 8; ++i) (*bytes)[at + i] = static_cast<uint8_t>(sum >> (8 * i));
}

TEST_F(NetTest, BadFilesAreRefusedAndTheNetInUseStays) {
  NetParameters good = RandomNet(32, 10, ORDINARY);
  std::vector<uint8_t> image = EncodeNet(good);
  const size_t size = image.size();
  const size_t weights_end = size - 8 - good.provenance.size() - 4;  // the provenance length's offset
  struct Case {
    const char* name;
    std::vector<uint8_t> (*make)(std::vector<uint8_t>);
    std::string reason;
  };
  // Each fault is planted in a copy of a good image.
  const std::vector<Case> cases = {
      {"short-header", [](std::vector<uint8_t> b) { b.resize(10); return b; },
       "truncated: 10 bytes, shorter than the 24-byte header"},
      {"truncated", [](std::vector<uint8_t> b) { b.resize(b.size() - 5); return b; },
       "truncated at offset " + std::to_string(size - 5) + ": the header says " + std::to_string(size) + " bytes"},
      {"truncated-weights", [](std::vector<uint8_t> b) { b.resize(1000); return b; },
       "truncated at offset 1000: the weights of hidden size 32 need"},
      {"too-long", [](std::vector<uint8_t> b) { b.insert(b.end(), 5, 0); return b; },
       "5 bytes past the end at offset " + std::to_string(size)},
      {"wrong-size",
       [](std::vector<uint8_t> b) {
         PutU32(&b, 8, 64);  // says 64 hidden, holds 32
         Reseal(&b);
         return b;
       },
       "truncated at offset " + std::to_string(size)},
      {"bad-checksum", [](std::vector<uint8_t> b) { b[5000] ^= 1; return b; },
       "bad checksum at offset " + std::to_string(size - 8)},
      {"version", [](std::vector<uint8_t> b) { b[7] = '2'; return b; },
       "unsupported version 02 at offset 6"},
      {"magic", [](std::vector<uint8_t> b) { b[0] = 'X'; return b; }, "not a net file: no VNHNET magic at offset 0"},
      {"hidden-odd", [](std::vector<uint8_t> b) { PutU32(&b, 8, 40); return b; },
       "hidden size 40 at offset 8 not supported"},
      {"hidden-huge", [](std::vector<uint8_t> b) { PutU32(&b, 8, 2048); return b; },
       "hidden size 2048 at offset 8 not supported"},
      {"hidden-zero", [](std::vector<uint8_t> b) { PutU32(&b, 8, 0); return b; },
       "hidden size 0 at offset 8 not supported"},
      {"qa", [](std::vector<uint8_t> b) { PutU32(&b, 12, 127); return b; }, "QA is 127 at offset 12, not 255"},
      {"qb", [](std::vector<uint8_t> b) { PutU32(&b, 16, 64); return b; }, "QB is 64 at offset 16, not 1024"},
      {"scale", [](std::vector<uint8_t> b) { PutU32(&b, 20, 400); return b; }, "SCALE is 400 at offset 20, not 320"},
  };
  std::vector<std::string> fens = SamplePositions(11, 20);
  Use(RandomNet(64, 12, ORDINARY), "net in use");
  const std::string description = NetDescription();
  const std::vector<int> scores = ScoresOf(fens);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = TempPath(c.name);
    WriteBytes(path, c.make(image));
    std::string error;
    EXPECT_FALSE(LoadNetFile(path.c_str(), &error));
    std::remove(path.c_str());
    EXPECT_EQ(error.rfind(path + ": " + c.reason, 0), 0u) << error;
    EXPECT_EQ(NetDescription(), description);
    EXPECT_EQ(NetHiddenSize(), 64);
    EXPECT_EQ(ScoresOf(fens), scores);
  }
  // A provenance length past the cap is refused before anything is read.
  std::vector<uint8_t> long_text = image;
  PutU32(&long_text, weights_end, MAX_NET_PROVENANCE_BYTES + 1);
  std::string error;
  EXPECT_FALSE(LoadNetImage(long_text.data(), long_text.size(), "long", &error));
  EXPECT_EQ(error, "long: provenance length " + std::to_string(MAX_NET_PROVENANCE_BYTES + 1) + " at offset " +
                       std::to_string(weights_end) + " exceeds " + std::to_string(MAX_NET_PROVENANCE_BYTES));
  std::string missing = TempPath("missing");
  EXPECT_FALSE(LoadNetFile(missing.c_str(), &error));
  EXPECT_EQ(error.rfind(missing + ": cannot open", 0), 0u) << error;
  EXPECT_EQ(NetDescription(), description);
  EXPECT_EQ(ScoresOf(fens), scores);
}

// The vector code against the plain code: fresh sums and scores over many
// positions, for ordinary nets, a wrapping net, and the widest net with
// every activation at its ceiling and the extreme output weights, where
// the output sum needs 64 bits.
TEST_F(NetTest, VectorCodeAgreesWithPortableCode) {
  if (!NetUsesAvx2()) GTEST_SKIP() << "built without the AVX2 code";
  std::vector<std::string> fens = SamplePositions(13, 400);
  std::vector<NetParameters> nets = {RandomNet(256, 14, ORDINARY), RandomNet(NET_HIDDEN_STEP, 15, WRAPPING),
                                     RandomNet(MAX_NET_HIDDEN, 16, ORDINARY)};
  for (int16_t extreme : {int16_t{32767}, int16_t{-32768}}) {
    NetParameters p = EmptyNetParameters(MAX_NET_HIDDEN);
    for (int16_t& b : p.feature_bias) b = 1000;
    for (int16_t& w : p.output_weights) w = extreme;
    p.output_bias = extreme;
    nets.push_back(p);
  }
  for (size_t n = 0; n < nets.size(); ++n) {
    SCOPED_TRACE(n);
    Use(nets[n]);
    for (const std::string& fen : fens) {
      SetUpFEN(fen.c_str(), 1);
      NetAccumulator fast;
      RefreshNetAccumulator(&fast);
      NetAccumulator portable = Fresh();
      ASSERT_TRUE(SameSums(fast, portable)) << fen;
      for (int s : {WHITE, BLACK}) ASSERT_EQ(EvaluateNet(fast, s), EvaluateNetPortable(portable, s)) << fen;
    }
  }
  // The saturated net's score, worked out: 2048 * 255^2 * 32767 over 255,
  // plus the bias, times 320 / (255 * 1024).
  const int64_t sum = int64_t{2 * MAX_NET_HIDDEN} * 255 * 255 * 32767;
  const int64_t expected = (sum / 255 + 32767) * 320 / 261120;
  Use(nets[3]);
  NetAccumulator acc;
  RefreshNetAccumulator(&acc);
  EXPECT_EQ(EvaluateNet(acc, side), expected);
  EXPECT_EQ(EvaluateNetPortable(acc, side), expected);
}

}  // namespace
