#include "selfplay/enginesession.h"

#include <cstring>

// Only what was asked for is kept whole: an engine may list any number of
// options.
static void NoteOffered(EngineSlot* slot, const char* name) {
  const auto& options = slot->config.options;
  for (size_t i = 0; i < options.size(); ++i)
    if (SameOptionName(options[i].first.c_str(), name)) slot->option_offered[i] = true;
  std::string& text = slot->offered_text;
  if (text.size() >= OFFERED_TEXT_SIZE) return;
  if (!text.empty()) text += ", ";
  for (const char* p = name; *p; ++p) text.push_back(*p >= ' ' && *p <= '~' ? *p : '?');
  if (text.size() >= OFFERED_TEXT_SIZE) text += ", ...";
}

// Reads lines until one whose first word is `word`, passing over the rest
// (an id name and option names are kept on the way).
static SessionStatus WaitForWord(EngineSlot* slot, const char* word, int64_t deadline) {
  for (;;) {
    ReadStatus r = ReadLine(&slot->process, deadline);
    if (r == READ_CLOSED) return SESSION_CLOSED;
    if (r == READ_TIMEOUT) return SESSION_HUNG;
    const char* line = slot->process.line;
    if (LineIs(line, word)) return SESSION_OK;
    char option[ENGINE_NAME_SIZE];
    if (ReadOptionName(line, option, ENGINE_NAME_SIZE)) NoteOffered(slot, option);
    ReadIdName(line, slot->id_name, ENGINE_NAME_SIZE);
  }
}

std::string StartProblem(const EngineConfig& config, const std::string& dir_flag) {
  std::string folder = "the working folder " + config.dir + " (" + dir_flag + ")";
  if (!config.dir.empty() && !IsFolder(config.dir)) return folder + " is not a folder";
  std::string problem = ProgramProblem(config.command);
  // The engine runs in its folder, but its program is not looked for there.
  if (!problem.empty() && !config.dir.empty()) problem += "; " + folder + " is where it would run";
  return problem;
}

// The first option of the configuration the engine does not offer, in
// `slot->unknown_option`; false when there is one.
static bool OptionsOffered(EngineSlot* slot) {
  for (size_t i = 0; i < slot->config.options.size(); ++i) {
    if (slot->option_offered[i]) continue;
    slot->unknown_option = slot->config.options[i].first;
    return false;
  }
  return true;
}

std::string UnknownOptionText(const EngineSlot& slot) {
  const std::string& names = slot.offered_text;
  return "offers no option " + slot.unknown_option +
         (names.empty() ? " (it offers none)" : " (its options: " + names + ")");
}

static SessionStatus Send(EngineSlot* slot, const std::string& text) {
  SendStatus s = SendLine(&slot->process, text, HANDSHAKE_MS);
  return s == SEND_OK ? SESSION_OK : s == SEND_CLOSED ? SESSION_CLOSED : SESSION_HUNG;
}

static SessionStatus SyncWithReady(EngineSlot* slot) {
  SessionStatus s = Send(slot, "isready");
  if (s != SESSION_OK) return s;
  return WaitForWord(slot, "readyok", NowMs() + HANDSHAKE_MS);
}

static std::string SetOptionLine(const std::pair<std::string, std::string>& option) {
  std::string line = "setoption name " + option.first;
  // A button has no value.
  if (!option.second.empty()) line += " value " + option.second;
  return line;
}

// Ends a process that failed the conversation: a closed one is reaped so
// that its exit shows, a hung one is killed.
static SessionStatus Fail(EngineSlot* slot, SessionStatus s) {
  if (s == SESSION_CLOSED)
    ReapProcess(&slot->process, QUIT_GRACE_MS);
  else
    KillProcess(&slot->process);
  return s;
}

SessionStatus OpenEngine(EngineSlot* slot) {
  slot->id_name[0] = 0;
  slot->option_offered.assign(slot->config.options.size(), false);
  slot->offered_text.clear();
  slot->unknown_option.clear();
  if (!StartProcess(slot->config.command, slot->config.dir, &slot->process)) return SESSION_CLOSED;
  SessionStatus s = Send(slot, "uci");
  if (s == SESSION_OK) s = WaitForWord(slot, "uciok", NowMs() + HANDSHAKE_MS);
  if (s == SESSION_OK && !OptionsOffered(slot)) {
    CloseEngine(slot);
    return SESSION_UNKNOWN_OPTION;
  }
  for (size_t i = 0; i < slot->config.options.size() && s == SESSION_OK; ++i)
    s = Send(slot, SetOptionLine(slot->config.options[i]));
  if (s == SESSION_OK) s = SyncWithReady(slot);
  return s == SESSION_OK ? s : Fail(slot, s);
}

SessionStatus PrepareNewGame(EngineSlot* slot) {
  if (!ProcessRunning(slot->process)) {
    SessionStatus s = OpenEngine(slot);
    if (s != SESSION_OK) return s;
  }
  SessionStatus s = Send(slot, "ucinewgame");
  if (s == SESSION_OK) s = SyncWithReady(slot);
  return s == SESSION_OK ? s : Fail(slot, s);
}

void CloseEngine(EngineSlot* slot) { EndProcess(&slot->process, QUIT_GRACE_MS); }

// Reads until bestmove or the deadline, keeping the last score on the way.
static ReadStatus WaitForBestMove(EngineSlot* slot, int64_t deadline, MoveAnswer* answer) {
  for (;;) {
    ReadStatus r = ReadLine(&slot->process, deadline);
    if (r != READ_LINE) return r;
    const char* line = slot->process.line;
    if (ReadBestMove(line, answer->move)) return READ_LINE;
    EngineScore score;
    if (ReadInfoScore(line, &score)) answer->score = score;
  }
}

MoveAnswer AskForMove(EngineSlot* slot, const MoveRequest& request) {
  MoveAnswer answer;
  answer.move[0] = 0;
  answer.score = EngineScore{false, false, 0, 0};
  answer.elapsed_ms = 0;
  SendStatus sent = SendLine(&slot->process, request.position, HANDSHAKE_MS);
  // The clock starts before the go is written: once written, the engine may
  // think while this thread waits for the processor, and that time is its.
  int64_t start = NowMs();
  if (sent == SEND_OK) sent = SendLine(&slot->process, request.go, HANDSHAKE_MS);
  if (sent != SEND_OK) {
    Fail(slot, sent == SEND_CLOSED ? SESSION_CLOSED : SESSION_HUNG);
    answer.status = sent == SEND_CLOSED ? ANSWER_CLOSED : ANSWER_HUNG;
    return answer;
  }
  // The line is held back by the latency; it must still arrive within the
  // bound.
  ReadStatus r = WaitForBestMove(slot, start + request.bound_ms - request.latency_ms, &answer);
  if (r == READ_TIMEOUT) {
    SendLine(&slot->process, "stop", STOP_GRACE_MS);
    r = WaitForBestMove(slot, NowMs() + STOP_GRACE_MS, &answer);
    if (r == READ_TIMEOUT) {
      KillProcess(&slot->process);
      answer.status = ANSWER_HUNG;
    } else if (r == READ_CLOSED) {
      ReapProcess(&slot->process, QUIT_GRACE_MS);
      answer.status = ANSWER_CLOSED;
    } else {
      answer.status = ANSWER_LATE;
    }
    answer.elapsed_ms = NowMs() - start + request.latency_ms;
    return answer;
  }
  if (r == READ_CLOSED) {
    ReapProcess(&slot->process, QUIT_GRACE_MS);
    answer.status = ANSWER_CLOSED;
    answer.elapsed_ms = NowMs() - start;
    return answer;
  }
  SleepMs(request.latency_ms);
  answer.status = ANSWER_MOVE;
  answer.elapsed_ms = NowMs() - start;
  return answer;
}
