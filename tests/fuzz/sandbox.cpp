/*
 * Redirects fopen into a scratch folder under /tmp while the sandbox is on, and passes it through
 * unchanged while it is off. InitSandbox must run before ResetSandbox, which needs the folder to
 * exist. Only fopen is redirected, so the folder calls and unlink here work on real paths.
 */
#include "sandbox.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

const char SANDBOX_PGN[] = "g.pgn";
const char SANDBOX_FEN[] = "p.fen";
const char SANDBOX_BOOK[] = "b.vbk";

static const char kPgn[] =
    "[Event \"one\"]\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 1-0\n\n"
    "[Event \"two\"]\n1. d4 d5 2. c4 e6 3. Nc3 Nf6 4. Bg5 Be7 5. e3 O-O 1/2-1/2\n\n"
    "[Event \"three\"]\n1. e4 c5 2. Nf3 d6 3. d4 cxd4 4. Nxd4 Nf6 5. Nc3 a6 0-1\n";
static const char kFen[] = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1\n";

static char scratch[64];
static bool active = false;

// With --wrap=fopen the linker sends calls of fopen to __wrap_fopen, and this name reaches the
// library's own.
extern "C" FILE* __real_fopen(const char* name, const char* mode);

extern "C" FILE* __wrap_fopen(const char* name, const char* mode) {
  if (!active) return __real_fopen(name, mode);
  if (name[0] == 0 || name[0] == '/' || std::strstr(name, "..") != nullptr) {
    errno = ENOENT;
    return nullptr;
  }
  char path[512];
  // snprintf returns the length the whole path needs, so 512 or more means it was cut and would
  // name another file.
  if (std::snprintf(path, sizeof path, "%s/%s", scratch, name) >= static_cast<int>(sizeof path)) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  return __real_fopen(path, mode);
}

static void RemoveScratch() {
  // Clears out what the session wrote but puts the two fixtures back; they go next, because rmdir
  // needs an empty folder.
  ResetSandbox();
  unlink((std::string(scratch) + "/" + SANDBOX_PGN).c_str());
  unlink((std::string(scratch) + "/" + SANDBOX_FEN).c_str());
  rmdir(scratch);
}

void InitSandbox() {
  // A filled name means the folder exists; mkdtemp replaces the X's in place.
  if (scratch[0] != 0) return;
  std::snprintf(scratch, sizeof scratch, "/tmp/varnholt-fuzz-XXXXXX");
  if (mkdtemp(scratch) == nullptr) std::abort();
  std::atexit(RemoveScratch);
}

static void WriteFixture(const char* name, const char* text) {
  FILE* f = std::fopen(name, "wb");
  if (f == nullptr) std::abort();
  std::fputs(text, f);
  std::fclose(f);
}

void ResetSandbox() {
  DIR* dir = opendir(scratch);
  if (dir == nullptr) std::abort();
  while (dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    char path[512];
    std::snprintf(path, sizeof path, "%s/%s", scratch, entry->d_name);
    unlink(path);  // the engine writes files only, never folders
  }
  closedir(dir);
  bool was_active = active;
  // WriteFixture opens bare names, which reach the scratch folder only while the sandbox is on.
  active = true;
  WriteFixture(SANDBOX_PGN, kPgn);
  WriteFixture(SANDBOX_FEN, kFen);
  active = was_active;
}

void SandboxOn() { active = true; }
void SandboxOff() { active = false; }
