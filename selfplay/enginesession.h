// The UCI conversation with one engine: the handshake and its options, a
// new game, and one move under a bound on the wall clock.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "selfplay/engineproc.h"
#include "selfplay/ucitext.h"

// How long an engine may take to answer uci, isready or a write.
constexpr int HANDSHAKE_MS = 10000;
// How long an engine that ran past its bound has to answer "stop" before it
// is taken for hung and killed.
constexpr int STOP_GRACE_MS = 1000;
// How long "quit" may take.
constexpr int QUIT_GRACE_MS = 1000;
constexpr int ENGINE_NAME_SIZE = 256;
constexpr size_t OFFERED_TEXT_SIZE = 1024;

struct EngineConfig {
  std::string command;  // program and its arguments
  std::string dir;      // working folder; empty for the runner's own
  std::string name;     // as reported; empty to take the engine's id name
  std::vector<std::pair<std::string, std::string>> options;  // setoption name, value
};

struct EngineSlot {
  EngineConfig config;
  EngineProcess process;
  char id_name[ENGINE_NAME_SIZE];
  // Which of config.options its uci reply offers, and the names it offers
  // for messages, cut after about OFFERED_TEXT_SIZE characters.
  std::vector<bool> option_offered;
  std::string offered_text;
  std::string unknown_option;  // the first asked for and not offered
};

// SESSION_UNKNOWN_OPTION: an option of the configuration is not among the
// engine's own, which would pass it over in silence.
enum SessionStatus { SESSION_OK, SESSION_CLOSED, SESSION_HUNG, SESSION_UNKNOWN_OPTION };

// Why the engine of `config` cannot be started at all, naming its working
// folder as `dir_flag` gives it; empty when its program and folder are there.
std::string StartProblem(const EngineConfig& config, const std::string& dir_flag);
// Starts the engine and takes it through uci, its options and isready. An
// option it does not offer ends it before any is set.
SessionStatus OpenEngine(EngineSlot* slot);
// "offers no option X (its options: ...)", after SESSION_UNKNOWN_OPTION.
std::string UnknownOptionText(const EngineSlot& slot);
// ucinewgame and isready, opening the engine first if it is not running
// (after a crash or a kill); a failed engine is ended.
SessionStatus PrepareNewGame(EngineSlot* slot);
void CloseEngine(EngineSlot* slot);

enum AnswerStatus {
  ANSWER_MOVE,    // bestmove read in time
  ANSWER_LATE,    // the bound passed; the engine answered "stop"
  ANSWER_HUNG,    // the bound passed and "stop" went unanswered: killed
  ANSWER_CLOSED,  // the engine closed its output or its input (ended)
};

struct MoveRequest {
  std::string position;  // the whole "position ..." line
  std::string go;        // the whole "go ..." line
  int64_t bound_ms;      // from writing "go" until bestmove is handed over
  int latency_ms;        // every line reaches the referee this much later
};

struct MoveAnswer {
  AnswerStatus status;
  char move[MOVE_WORD_SIZE];
  EngineScore score;   // the search's last score, if it gave one
  int64_t elapsed_ms;  // charged to the engine's clock
};

MoveAnswer AskForMove(EngineSlot* slot, const MoveRequest& request);
