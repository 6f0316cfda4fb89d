#include "search/newgame.h"

#include "board/chess960.h"
#include "board/notation.h"
#include "board/setup.h"
#include "search/ttable.h"

// The table holds no part of the position, so it is cleared before the
// position is set up.
static void ClearTableIfAsked(int clear_table) {
  if (clear_table == 1) ClearTable();
}

void NewGame(int clear_table) {
  ClearTableIfAsked(clear_table);
  SetUpStartPosition();
}

int SetUpChess960Start(int number, int clear_table) {
  if (number < 0 || number >= CHESS960_POSITIONS) return 0;
  ClearTableIfAsked(clear_table);
  return SetUpChess960Position(number);
}

void SetUpFEN(const char* text, int clear_table) {
  ClearTableIfAsked(clear_table);
  SetUpFENPosition(text);
}

int LoadFEN(const char* filename) {
  ClearTable();
  return LoadFENPosition(filename);
}
