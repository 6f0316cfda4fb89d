#include "platform/heldoutput.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

static constexpr int NO_FILE = -1;
static constexpr int CHUNK_SIZE = 4096;
// Room for any start-up line: two paths of the longest kind and their words.
static constexpr int LINE_LIMIT = 3 * 4096;

// The memory file that holds the output, and the real standard output while
// the held file stands in its place.
static int held_file = NO_FILE;
static int real_output = NO_FILE;
static bool exit_handler_set;

static void ShowAtExit() { ShowHeldOutput(nullptr, 0); }

void HoldOutput() {
  if (held_file != NO_FILE) return;
  std::fflush(stdout);
  int file = memfd_create("held-output", MFD_CLOEXEC);
  if (file < 0) return;
  int saved = dup(STDOUT_FILENO);
  if (saved < 0 || dup2(file, STDOUT_FILENO) < 0) {
    if (saved >= 0) close(saved);
    close(file);
    return;
  }
  held_file = file;
  real_output = saved;
  if (!exit_handler_set) std::atexit(ShowAtExit);
  exit_handler_set = true;
}

void StopHoldingOutput() {
  if (real_output == NO_FILE) return;
  std::fflush(stdout);
  dup2(real_output, STDOUT_FILENO);
  close(real_output);
  real_output = NO_FILE;
}

int OutputHeld() { return held_file != NO_FILE ? 1 : 0; }

static bool WriteAll(const char* bytes, ssize_t count) {
  while (count > 0) {
    ssize_t written = write(STDOUT_FILENO, bytes, static_cast<size_t>(count));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= written;
  }
  return true;
}

static bool HasPhrase(std::string_view line, const char* const* phrases, int count) {
  for (int i = 0; i < count; ++i)
    if (line.find(phrases[i]) != std::string_view::npos) return true;
  return false;
}

// With phrases to leave out, lines are gathered whole before they are
// written, so that a phrase is found wherever the reads cut it; a line too
// long to gather is left out, as it could hold one.
static char line[LINE_LIMIT];
static int line_length;
static bool line_overlong;

static void EndOfLine(const char* const* left_out, int count) {
  if (!line_overlong && !HasPhrase(std::string_view(line, line_length), left_out, count))
    WriteAll(line, line_length);
  line_length = 0;
  line_overlong = false;
}

static void TakeBytes(const char* bytes, ssize_t size, const char* const* left_out, int count) {
  if (count == 0) {
    WriteAll(bytes, size);
    return;
  }
  for (ssize_t i = 0; i < size; ++i) {
    if (line_length < LINE_LIMIT) {
      line[line_length++] = bytes[i];
    } else {
      line_overlong = true;
    }
    if (bytes[i] == '\n') EndOfLine(left_out, count);
  }
}

static void CopyHeldOutput(const char* const* left_out, int count) {
  std::fflush(stdout);
  if (lseek(held_file, 0, SEEK_SET) != 0) return;
  line_length = 0;
  line_overlong = false;
  char chunk[CHUNK_SIZE];
  for (;;) {
    ssize_t size = read(held_file, chunk, sizeof chunk);
    if (size < 0 && errno == EINTR) continue;
    if (size <= 0) break;
    TakeBytes(chunk, size, left_out, count);
  }
  if (line_length > 0) EndOfLine(left_out, count);
}

void ShowHeldOutput(const char* const* left_out, int count) {
  if (held_file == NO_FILE) return;
  StopHoldingOutput();
  CopyHeldOutput(left_out, count);
  close(held_file);
  held_file = NO_FILE;
}

int InputArrivesWithin(int milliseconds) {
  pollfd ready = {STDIN_FILENO, POLLIN, 0};
  int result;
  do {
    result = poll(&ready, 1, milliseconds);
  } while (result < 0 && errno == EINTR);
  return result > 0 ? 1 : 0;
}
