// Standard input of the protocol loops (UCI and xboard), read by lines
// through a buffer of its own over read(2). The search polls the same buffer
// while it runs, so a "stop" is seen as soon as it arrives: stdio would keep
// arrived lines in its own buffer, where a poll of the descriptor cannot see
// them.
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
// What a poll during a search does with a whole line, chosen by the line's
// first word. The protocol loop knows what its lines mean, so it gives the
// rules; this reader only applies them.
enum InputPollAction : int {
  POLL_KEEP,           // left for the loop, which reads it after the search
  POLL_DROP,           // forgotten
  POLL_REPLY,          // answered at once with the rule's reply, then forgotten
  POLL_PONDERHIT,      // forgotten, and reported once as UCI_PONDERHIT
  POLL_STOP,           // forgotten; the search ends
  POLL_STOP_AND_KEEP,  // the search ends, and the loop reads the line
  POLL_QUIT            // forgotten; the search ends, and the loop after it
};
struct InputPollRule {
  const char* first_word;
  int action;
  const char* reply;  // the whole reply of POLL_REPLY, its line end included
};
struct InputPollRules {
  const InputPollRule* rules;
  int count;
  int other_lines;  // the action for a line that no rule names
  // What the end of the input does: POLL_QUIT, POLL_STOP, or POLL_KEEP,
  // which lets the search finish (the loop then finds the end).
  int input_end;
};
// Set only by a protocol loop, while its search runs: the search's time poll
// then polls the input as well, by these rules. Null, the search reads no
// input at all.
extern const InputPollRules* uci_input_polling;

// Forgets every buffered byte and the end of the input.
void ResetUciInput();
// The next line, waiting for it, without its line end, in a buffer of
// UCI_LINE_SIZE bytes. UCI_LINE_TOO_LONG reports one dropped line (and
// leaves `line` empty); UCI_INPUT_END comes once the input has ended.
int ReadUciLine(char* line);

// A search begins: from now on every line is read as it arrives, also the
// lines already waiting.
void BeginUciSearch();
// After BeginUciSearch: the whole lines already sent when the search began
// are left for the loop, unpolled, so that a script's lines run in the order
// written; only lines that arrive while it runs can interrupt it.
void KeepWaitingLines();
void EndUciSearch();
// Reads what has arrived, without waiting, and applies the rules of
// uci_input_polling to each new whole line: returns UCI_PONDERHIT once for
// a line that reports it, and UCI_STOP from the moment a line (or the end
// of the input) ended the search: it must end now. Kept lines stay for
// ReadUciLine, in order.
int PollUciInput();
// Waits for the next event of PollUciInput: a search that has run out of
// depth while it analyses or ponders answers only after a line stops it
// (or "ponderhit"). Once the input has ended there is nothing left to wait
// for, and it returns UCI_STOP.
int WaitForUciEvent();
// Whether a POLL_QUIT line (or an end of the input that quits) came during
// a search: the loop ends without running the lines that waited behind it.
int UciQuitRequested();
// Whether the last search was ended by a POLL_STOP_AND_KEEP line: that line
// asks for something other than the search's answer, which is not to be
// used. Cleared when the next search begins.
int UciLineEndedSearch();
