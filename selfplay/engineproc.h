// An engine as a child process: started with fork and exec, talked to
// through two pipes, read line by line with a deadline, and ended or killed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// Lines are kept up to this length; the rest of a longer line is read and
// dropped.
constexpr int ENGINE_LINE_SIZE = 8192;
constexpr int ENGINE_READ_CHUNK = 4096;

struct EngineProcess {
  pid_t pid;
  int to_engine;    // the engine's standard input
  int from_engine;  // its standard output
  char chunk[ENGINE_READ_CHUNK];
  int chunk_start;
  int chunk_end;
  char line[ENGINE_LINE_SIZE];
  int line_length;
  bool line_done;  // `line` holds a whole line that was handed out
  // What ended the process, once it has been waited for: "exit N" or
  // "signal N"; empty while it runs or when nobody knows.
  std::string exit_text;
};

enum ReadStatus { READ_LINE, READ_TIMEOUT, READ_CLOSED };
enum SendStatus { SEND_OK, SEND_CLOSED, SEND_BLOCKED };

// Milliseconds on a clock that never jumps.
int64_t NowMs();
void SleepMs(int64_t ms);

// Two pipes to and from a child about to be forked, closed on exec; false
// (nothing left open) when they cannot be made.
bool OpenPipePair(int to_child[2], int from_child[2]);
// Starts `command` (words separated by blanks; the first is the program,
// looked up on PATH when it has no slash) in `dir` (the current folder when
// empty). Its standard error goes nowhere; it dies with its parent. False
// when no process could be made; a program that cannot run shows as a
// process that closes its output at once.
bool StartProcess(const std::string& command, const std::string& dir, EngineProcess* engine);
// Why the program of `command` cannot be started, saying where it was looked
// for (a path as given, a relative one from the runner's folder; a bare name
// in every folder on PATH); empty when it is an executable file.
std::string ProgramProblem(const std::string& command);
bool IsFolder(const std::string& path);
bool ProcessRunning(const EngineProcess& engine);
// Writes `text` and a line end, waiting at most `wait_ms` for room.
SendStatus SendLine(EngineProcess* engine, const std::string& text, int wait_ms);
// The next whole line, waited for until the clock reads `deadline_ms`; the
// line is in engine->line without its line end.
ReadStatus ReadLine(EngineProcess* engine, int64_t deadline_ms);
// Asks the process to quit, gives it `grace_ms`, then kills it; waits for it
// either way.
void EndProcess(EngineProcess* engine, int grace_ms);
// Kills the process at once and waits for it.
void KillProcess(EngineProcess* engine);
// After the process closed its output: waits up to `grace_ms` for it to
// end (killing it after that), so that exit_text says how it ended.
void ReapProcess(EngineProcess* engine, int grace_ms);
