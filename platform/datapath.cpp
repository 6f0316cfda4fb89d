#include "platform/datapath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

static const char DATA_SUBFOLDER[] = "/share/varnholt";

static char program_folder[DATA_PATH_SIZE];
static char data_folder[DATA_PATH_SIZE];
static bool folders_known;

static bool Readable(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

// Outside the working folder only a plain file counts: a folder of the same
// name is no INI file or book.
static bool PlainFile(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISREG(info.st_mode) && Readable(path);
}

// The folder of the running program (symbolic links resolved) and the data
// folder beside its parent, learnt once.
static void LearnFolders() {
  if (folders_known) return;
  folders_known = true;
  char program[DATA_PATH_SIZE];
  ssize_t length = readlink("/proc/self/exe", program, sizeof program);
  // A result that fills the buffer may have been cut: no folder rather than
  // a wrong one.
  if (length <= 0 || length >= static_cast<ssize_t>(sizeof program)) return;
  program[length] = 0;
  char* slash = std::strrchr(program, '/');
  if (slash == nullptr) return;
  *slash = 0;
  std::snprintf(program_folder, sizeof program_folder, "%s", program[0] != 0 ? program : "/");
  char* parent_end = std::strrchr(program, '/');
  if (parent_end == nullptr) return;
  *parent_end = 0;
  int written = std::snprintf(data_folder, sizeof data_folder, "%s%s", program, DATA_SUBFOLDER);
  if (written >= static_cast<int>(sizeof data_folder)) data_folder[0] = 0;
}

const char* DataFolder() {
  LearnFolders();
  return data_folder;
}

// Tries name in folder; 1 when the file is there, with its path in `path`.
static bool FoundIn(const char* folder, const char* name, char* path) {
  if (folder[0] == 0) return false;
  const char* separator = folder[std::strlen(folder) - 1] == '/' ? "" : "/";
  int written = std::snprintf(path, DATA_PATH_SIZE, "%s%s%s", folder, separator, name);
  if (written >= DATA_PATH_SIZE) {
    std::printf("The path of %s in %s is too long - passed over.\n", name, folder);
    return false;
  }
  return PlainFile(path);
}

int FindDataFile(const char* name, char* path) {
  LearnFolders();
  int written = std::snprintf(path, DATA_PATH_SIZE, "%s", name);
  if (written >= DATA_PATH_SIZE) {
    path[0] = 0;
    return PLACE_NONE;
  }
  if (name[0] == 0) return PLACE_NONE;
  if (Readable(name)) return PLACE_WORKING_FOLDER;
  if (std::strchr(name, '/') == nullptr) {
    if (FoundIn(program_folder, name, path)) return PLACE_BESIDE_PROGRAM;
    if (FoundIn(data_folder, name, path)) return PLACE_DATA_FOLDER;
  }
  std::snprintf(path, DATA_PATH_SIZE, "%s", name);
  return PLACE_NONE;
}
