// Training positions for the tuner: self-play of the tournament search with
// the tapered evaluation at a fixed number of nodes a move, from varied
// starts (a line of the opening book, then a few random legal moves). Every
// quiet position of a game (not in check, and the capture search finds the
// static score) is written with the game's result for white:
//
//   varnholt_datagen POSITIONS OUTPUT [SEED] [NODES] [BOOK]
//
// one line per position, "FEN | result" with result 1, 0.5 or 0.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/attack.h"
#include "board/board.h"
#include "board/keys.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "book/book.h"
#include "eval/teval.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "search/driver.h"
#include "search/newgame.h"
#include "search/search.h"
#include "search/tsearch.h"
#include "search/ttable.h"
#include "tune/quiet.h"
#include "tune/selfgame.h"

static constexpr int DEFAULT_NODES = 5000;
static constexpr int TABLE_MB = 16;
static constexpr int MAX_BOOK_PLIES = 16;
static constexpr int MIN_RANDOM_PLIES = 2;
static constexpr int RANDOM_PLIES_SPREAD = 4;  // 2 to 5 random moves after the book
static constexpr int MAX_GAME_PLIES = 400;
// A score beyond this bound (points, pawn = 80), held by both sides' searches
// for this many plies in a row, decides the game; one this near 0 for this
// long, once the game has lasted, draws it.
static constexpr int WIN_BOUND = 1000;
static constexpr int WIN_PLIES = 8;
static constexpr int DRAW_BOUND = 10;
static constexpr int DRAW_PLIES = 16;
static constexpr int DRAW_FIRST_PLY = 80;
static constexpr int MAX_GAME_POSITIONS = MAX_GAME_PLIES;

static std::string CurrentFen() {
  char fen[FEN_TEXT_SIZE];
  PositionToFen(fen);
  return fen;
}

// Plays one game; writes its quiet positions with the result and returns
// how many.
static int PlayGame(std::FILE* out) {
  if (!PlayRandomStart(MAX_BOOK_PLIES, MIN_RANDOM_PLIES, RANDOM_PLIES_SPREAD)) return 0;
  std::string positions[MAX_GAME_POSITIONS];
  int kept = 0;
  double result = 0.5;
  int win_run = 0;
  int win_sign = 0;
  int draw_run = 0;
  for (int played = 0;; ++played) {
    ply = 0;
    if (FirstLegalMove().id == 0) {
      result = InCheck(side) ? (side == WHITE ? 0.0 : 1.0) : 0.5;
      break;
    }
    if (fifty >= FIFTY_MOVE_LIMIT || ThreefoldRepetition() || played >= MAX_GAME_PLIES) break;
    if (kept < MAX_GAME_POSITIONS && IsQuietForTuning()) positions[kept++] = CurrentFen();
    book_enabled = 0;
    SearchBestMove(OUTPUT_XBOARD);
    Move best = pv[0][0];
    ply = 0;
    if (best.id == 0 || !MakeMove(best)) break;
    ply = 0;
    // The score as white sees it, from the side that just moved.
    int white_score = side == BLACK ? search_score : -search_score;
    int sign = white_score >= WIN_BOUND ? 1 : white_score <= -WIN_BOUND ? -1 : 0;
    win_run = sign != 0 && sign == win_sign ? win_run + 1 : (sign != 0 ? 1 : 0);
    win_sign = sign;
    if (win_run >= WIN_PLIES) {
      result = sign > 0 ? 1.0 : 0.0;
      break;
    }
    draw_run = white_score >= -DRAW_BOUND && white_score <= DRAW_BOUND ? draw_run + 1 : 0;
    if (played >= DRAW_FIRST_PLY && draw_run >= DRAW_PLIES) break;
  }
  for (int i = 0; i < kept; ++i) std::fprintf(out, "%s | %g\n", positions[i].c_str(), result);
  book_enabled = 1;
  return kept;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: varnholt_datagen POSITIONS OUTPUT [SEED] [NODES] [BOOK]\n");
    return 2;
  }
  long long wanted = std::atoll(argv[1]);
  std::FILE* out = std::fopen(argv[2], "w");
  if (out == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  uint32_t seed = argc > 3 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 1;
  long long nodes = argc > 4 ? std::atoll(argv[4]) : DEFAULT_NODES;
  const char* book = argc > 5 ? argv[5] : "run/varnholt.vbk";
  // The search's thinking lines are of no use here.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;

  tt_size_mb = TABLE_MB;
  AllocateTable();
  AllocateBook();
  InitMoveTables();
  InitZobrist();
  NewGame(1);
  book_quiet = 1;
  if (!LoadBook(book)) std::fprintf(stderr, "no book %s: games start with random moves only\n", book);
  SeedRandom(seed);
  search_mode = SEARCH_TOURNAMENT;
  tournament_eval = EVAL_TAPERED;
  max_depth = MAX_PLY;
  time_limit_ms = DEFAULT_TIME_LIMIT_MS;
  time_target_ms = 0;
  search_node_limit = nodes;

  long long written = 0;
  int games = 0;
  uint32_t started = CurrentTimeMs();
  while (written < wanted) {
    written += PlayGame(out);
    ++games;
    if (games % 100 == 0)
      std::fprintf(stderr, "%d games, %lld positions, %.0f s\n", games, written,
                   (CurrentTimeMs() - started) / 1000.0);
  }
  std::fclose(out);
  std::fprintf(stderr, "%d games, %lld positions in %.0f s\n", games, written, (CurrentTimeMs() - started) / 1000.0);
  return 0;
}
