// What the referee reads in an engine's lines, as a GUI reads them: words
// separated by blanks, the first word says what the line is, and anything
// it does not know is passed over.
#pragma once

// A move word longer than this is cut; no cut word is a legal move.
constexpr int MOVE_WORD_SIZE = 16;
// Mate scores count as this many centipawns, less the moves to the mate.
constexpr int MATE_CP = 100000;

struct EngineScore {
  bool known;
  bool mate;   // value is in moves to mate (negative: being mated)
  int value;   // centipawns, or moves to mate
  int depth;   // 0 when the line gave none
};

// Whether the line's first word is `word` (uciok, readyok).
bool LineIs(const char* line, const char* word);
// `bestmove <move> [ponder <move>]`: true for such a line, with its move
// word (empty when the line has none) in `move`.
bool ReadBestMove(const char* line, char move[MOVE_WORD_SIZE]);
// `info ... score cp X | score mate N ...`: true when the line carries a
// score of the first (or only) line of play; `score` then holds it, with
// the depth when the same line gives one.
bool ReadInfoScore(const char* line, EngineScore* score);
// `id name <text>`: true with the text (cut to `size` - 1 characters).
bool ReadIdName(const char* line, char* name, int size);
// `option name <name> type ...`: true with the name's words joined by one
// blank (cut to `size` - 1 characters).
bool ReadOptionName(const char* line, char* name, int size);
// Whether two option names are the same as UCI compares them: word by
// word, without regard to case.
bool SameOptionName(const char* a, const char* b);
// A mate score as centipawns for comparisons, the side to move's view.
int ScoreCentipawns(const EngineScore& score);
