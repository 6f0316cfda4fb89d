// Standard input of the UCI loop, read by lines through a buffer of its own
// over read(2). The search polls the same buffer while it runs, so a "stop"
// is seen as soon as it arrives: stdio would keep arrived lines in its own
// buffer, where a poll of the descriptor cannot see them.
#pragma once

// The longest line accepted, its line end not counted, is UCI_LINE_SIZE - 1
// characters; a longer line is dropped whole. A "position" line of the
// longest game the undo stack holds, six characters to a move, fits.
constexpr int UCI_LINE_SIZE = 1 << 17;

enum UciReadResult : int { UCI_INPUT_END = 0, UCI_LINE_READ = 1, UCI_LINE_TOO_LONG = 2 };
// What a poll during a search found.
enum UciSearchEvent : int { UCI_NO_EVENT = 0, UCI_STOP = 1, UCI_PONDERHIT = 2 };

// The descriptor read: standard input, or what a host that feeds the loop
// from elsewhere (the fuzz targets) puts here before ResetUciInput.
extern int uci_input_fd;
// Set only by a protocol loop, while its search runs: the search's time poll
// then polls the input as well. Off, the search reads no input at all.
// INPUT_POLL_UCI looks for UCI's own commands; INPUT_POLL_ANY_LINE (the
// xboard analysis) ends the search at any whole line, kept for the loop.
extern int uci_input_polling;
constexpr int INPUT_POLL_UCI = 1;
constexpr int INPUT_POLL_ANY_LINE = 2;

// Forgets every buffered byte and the end of the input.
void ResetUciInput();
// The next line, waiting for it, without its line end, in a buffer of
// UCI_LINE_SIZE bytes. UCI_LINE_TOO_LONG reports one dropped line (and
// leaves `line` empty); UCI_INPUT_END comes once the input has ended.
int ReadUciLine(char* line);

// A search begins: from now on every line is read as it arrives, also the
// lines already waiting.
void BeginUciSearch();
void EndUciSearch();
// Reads what has arrived, without waiting. Answers "isready" at once with
// "readyok"; returns UCI_PONDERHIT once for each "ponderhit", and UCI_STOP
// from the moment "stop" or "quit" arrived, or the input ended: the search
// must end now. Every other line stays for ReadUciLine, in order.
int PollUciInput();
// Waits for the next event of PollUciInput: a search that has run out of
// depth while it analyses or ponders answers only after "stop" (or
// "ponderhit").
int WaitForUciEvent();
// Whether "quit" came during a search (or the input ended): the loop ends
// without running the lines that waited behind it.
int UciQuitRequested();
// Whether a whole line (or the end of the input) waits for ReadUciLine,
// reading what has arrived without waiting.
int InputLineWaiting();
// Waits until InputLineWaiting returns 1.
void WaitForInputLine();
