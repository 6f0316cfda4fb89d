// Running the real program with scripted standard input, and comparing its
// whole standard output with golden transcripts.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

struct RunResult {
  std::string output;  // standard output, whole
  int exit_code = -1;
  // The program's own peak resident set (VmHWM), as last sampled while it
  // ran; 0 when it ended before a sample.
  long peak_rss_kb = 0;
};

using Fixture = std::vector<std::pair<std::string, std::string>>;  // file name, contents

// Runs build's varnholt in a fresh empty folder holding only `files`, with
// `input` as standard input. `seconds` bounds the run (the process is killed
// after it, and exit_code is then -1).
RunResult RunProgram(const std::string& input, const Fixture& files = {}, int seconds = 120);
// Runs `program` (a copy of the program elsewhere) in the existing folder
// `folder`, with `input` as standard input.
RunResult RunProgramAt(const std::string& program, const std::string& folder, const std::string& input,
                       int seconds = 120);
// The same, with the program's address space limited to `address_space_bytes`
// (setrlimit RLIMIT_AS), as on a machine that cannot give more.
RunResult RunProgramWithMemoryLimit(const std::string& input, const Fixture& files,
                                    long address_space_bytes, int seconds = 120);

// Runs the program with `input` on a standard input that stays open, as an
// interface keeps its pipe open while it waits for the program. Returns the
// output as soon as it ends with `awaited`, or what came within `seconds`;
// then closes the input, which ends the program.
std::string OutputWhileInputIsOpen(const std::string& input, const std::string& awaited,
                                   int seconds = 20);

// The same, returning as soon as `awaited` appears anywhere in the output
// (a reply whose tail is not known in advance, such as "bestmove").
std::string OutputOnceItContains(const std::string& input, const std::string& awaited, int seconds = 20);
// Runs the program as an interface drives it over UCI: `input` goes in line
// by line through a pipe, and after a "go" that ends by itself (not
// "infinite", "ponder" or "perft") the next line waits for its "bestmove",
// as the lines sent during a search are read at once. The input is closed
// after the last line.
RunResult RunUciScript(const std::string& input, const Fixture& files = {}, int seconds = 120);

// Replaces what depends on the clock or on the random generator with fixed
// marks: search and perft times, speeds, the book's random pick.
std::string MaskVolatile(const std::string& text);
// The clock's figures of UCI info lines, which vary from run to run.
std::string MaskUci(const std::string& text);

// Compares masked output with tests/golden/<name>.out. With the environment
// variable UPDATE_GOLDEN=1 the file is written instead (review the diff).
void ExpectGolden(const std::string& name, const std::string& output);

// Runs a whole console session (a minute at most) and holds it against the
// golden transcript `name`: the exit code, no failed consistency check, and
// the complete output.
void Session(const char* name, const std::string& input, const Fixture& files = {},
             int exit_code = 0);

std::string ReadFile(const std::string& path);
std::string TestDataPath(const std::string& name);

// The program under pipes, for sessions whose lines must arrive at chosen
// moments. Lines are read with a deadline, so a missing reply fails the
// test instead of hanging it.
struct PipeSession {
  pid_t pid = -1;
  int to_program = -1;
  int from_program = -1;
  std::string unread;
  std::string seen;
  std::filesystem::path folder;
};

// Starts the program in a fresh folder of its own under the pipes.
PipeSession Start();
void Send(PipeSession& s, const std::string& text);
// The next line that starts with `prefix` (lines before it are kept in
// `seen`), or "" when none came within `timeout_ms`.
std::string WaitFor(PipeSession& s, const std::string& prefix, int timeout_ms);
// Closes the program's input and returns its exit code (-1 if it had to be
// killed).
int Finish(PipeSession& s, int timeout_ms = 10000);
