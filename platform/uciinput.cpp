#include "platform/uciinput.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/text.h"

int uci_input_fd = STDIN_FILENO;
const InputPollRules* uci_input_polling;

// Room for a few lines: the lines a poll passes over wait here for the loop.
static constexpr int BUFFER_SIZE = 4 * UCI_LINE_SIZE;
static constexpr int NO_WAIT = 0;
static constexpr int WAIT_FOREVER = -1;

static char buffer[BUFFER_SIZE];
static int filled;
// Leading bytes of the buffer: whole lines that polls have passed over (or
// that were waiting when the search began), kept for the loop.
static int left_for_loop;
// The bytes still to arrive up to the next line end belong to a dropped line.
static bool dropping;
static int dropped_lines;
static bool input_ended;
static bool stop_requested;
static bool quit_requested;
static bool line_ended_search;

void ResetUciInput() {
  filled = 0;
  left_for_loop = 0;
  dropping = false;
  dropped_lines = 0;
  input_ended = false;
  stop_requested = false;
  quit_requested = false;
  line_ended_search = false;
}

// The index of the first line end at or after `from`, or -1.
static int LineEnd(int from) {
  const void* end = std::memchr(buffer + from, '\n', static_cast<size_t>(filled - from));
  return end == nullptr ? -1 : static_cast<int>(static_cast<const char*>(end) - buffer);
}

static void RemoveBytes(int from, int count) {
  std::memmove(buffer + from, buffer + from + count, static_cast<size_t>(filled - from - count));
  filled -= count;
}

// A line still without its end that already has no room in a line buffer
// is dropped now, and so is the rest of it as it arrives: holding it would
// fill the buffer and stop all reading.
static void DropOverlongTail() {
  int start = filled;
  while (start > 0 && buffer[start - 1] != '\n') --start;
  if (filled - start < UCI_LINE_SIZE) return;
  filled = start;
  dropping = true;
  ++dropped_lines;
}

// One read of what the descriptor has, waiting for it or not. Returns false
// when nothing came: no data yet, no room, or the input has ended.
static bool ReadMore(int timeout_ms) {
  if (input_ended || filled == BUFFER_SIZE) return false;
  if (timeout_ms == NO_WAIT) {
    pollfd ready = {uci_input_fd, POLLIN, 0};
    if (poll(&ready, 1, NO_WAIT) <= 0) return false;
  }
  ssize_t count;
  do {
    count = read(uci_input_fd, buffer + filled, static_cast<size_t>(BUFFER_SIZE - filled));
  } while (count < 0 && errno == EINTR);
  if (count <= 0) {
    input_ended = true;
    return false;
  }
  int start = filled;
  filled += static_cast<int>(count);
  if (dropping) {
    int end = LineEnd(start);
    if (end < 0) {
      filled = start;
      return true;
    }
    RemoveBytes(start, end + 1 - start);
    dropping = false;
  }
  DropOverlongTail();
  return true;
}

// Moves the first line, which ends at `end` (its line end, or the end of
// the input), out of the buffer.
static int TakeLine(int end, char* line) {
  int length = end;
  int consumed = end < filled ? end + 1 : filled;
  int result = UCI_LINE_READ;
  if (length > UCI_LINE_SIZE - 1) {
    length = 0;
    result = UCI_LINE_TOO_LONG;
  }
  if (length > 0 && buffer[length - 1] == '\r') --length;
  std::memcpy(line, buffer, static_cast<size_t>(length));
  line[length] = 0;
  // A zero byte would end the text early and hide the rest of the line.
  for (int i = 0; i < length; ++i)
    if (line[i] == 0) line[i] = ' ';
  RemoveBytes(0, consumed);
  left_for_loop = left_for_loop > consumed ? left_for_loop - consumed : 0;
  return result;
}

int ReadUciLine(char* line) {
  line[0] = 0;
  for (;;) {
    if (dropped_lines > 0) {
      --dropped_lines;
      return UCI_LINE_TOO_LONG;
    }
    int end = LineEnd(0);
    if (end >= 0) return TakeLine(end, line);
    if (input_ended) return filled > 0 ? TakeLine(filled, line) : UCI_INPUT_END;
    ReadMore(WAIT_FOREVER);
  }
}


static bool FirstWordIs(int from, int end, const char* word) {
  while (from < end && IsBlank(buffer[from])) ++from;
  int length = static_cast<int>(std::strlen(word));
  if (end - from < length || std::memcmp(buffer + from, word, static_cast<size_t>(length)) != 0)
    return false;
  return from + length == end || IsBlank(buffer[from + length]);
}

// The rule for the line [from, end), or null when the rules name none.
static const InputPollRule* RuleFor(int from, int end) {
  for (int i = 0; i < uci_input_polling->count; ++i) {
    const InputPollRule& rule = uci_input_polling->rules[i];
    if (FirstWordIs(from, end, rule.first_word)) return &rule;
  }
  return nullptr;
}

// What an action does to the search; every action but the two that keep
// the line has removed it already.
static int EventOf(int action) {
  switch (action) {
    case POLL_PONDERHIT:
      return UCI_PONDERHIT;
    case POLL_QUIT:
      quit_requested = true;
      stop_requested = true;
      return UCI_STOP;
    case POLL_STOP_AND_KEEP:
      line_ended_search = true;
      stop_requested = true;
      return UCI_STOP;
    case POLL_STOP:
      stop_requested = true;
      return UCI_STOP;
    default:
      return UCI_NO_EVENT;
  }
}

// The line [from, end] is one a poll has seen: it is answered and removed,
// or passed over and kept for the loop, as the rules say.
static int HandlePolledLine(int from, int end) {
  if (end - from > UCI_LINE_SIZE - 1) {
    RemoveBytes(from, end + 1 - from);
    ++dropped_lines;
    return UCI_NO_EVENT;
  }
  const InputPollRule* rule = RuleFor(from, end);
  int action = rule != nullptr ? rule->action : uci_input_polling->other_lines;
  if (action == POLL_KEEP || action == POLL_STOP_AND_KEEP) {
    left_for_loop = end + 1;
  } else {
    RemoveBytes(from, end + 1 - from);
  }
  if (action == POLL_REPLY && rule != nullptr && rule->reply != nullptr) {
    std::fputs(rule->reply, stdout);
    std::fflush(stdout);
  }
  return EventOf(action);
}

void BeginUciSearch() {
  stop_requested = false;
  line_ended_search = false;
  left_for_loop = 0;
}

void KeepWaitingLines() {
  ReadMore(NO_WAIT);
  int whole = filled;
  while (whole > 0 && buffer[whole - 1] != '\n') --whole;
  left_for_loop = whole;
}

void EndUciSearch() {
  stop_requested = false;
  left_for_loop = 0;
}

int PollUciInput() {
  if (stop_requested) return UCI_STOP;
  ReadMore(NO_WAIT);
  for (;;) {
    int end = LineEnd(left_for_loop);
    if (end < 0) break;
    int event = HandlePolledLine(left_for_loop, end);
    if (event != UCI_NO_EVENT) return event;
  }
  // The end of the input is a line that cannot come any more.
  if (input_ended && EventOf(uci_input_polling->input_end) != UCI_NO_EVENT) return UCI_STOP;
  // Lines kept for later that fill the buffer leave no room for a "stop":
  // the search ends so that the loop can read them.
  if (filled == BUFFER_SIZE && LineEnd(left_for_loop) < 0) stop_requested = true;
  return stop_requested ? UCI_STOP : UCI_NO_EVENT;
}

int WaitForUciEvent() {
  for (;;) {
    int event = PollUciInput();
    if (event != UCI_NO_EVENT) return event;
    if (input_ended) return UCI_STOP;
    pollfd ready = {uci_input_fd, POLLIN, 0};
    poll(&ready, 1, WAIT_FOREVER);
  }
}

int UciQuitRequested() { return quit_requested ? 1 : 0; }

int UciLineEndedSearch() { return line_ended_search ? 1 : 0; }
