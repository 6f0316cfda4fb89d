// The program as a GUI starts it: from a folder of the GUI's own, with its
// INI file and book beside it or in an installation's data folder, and the
// installation itself (make install, make uninstall).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "transcript.h"

namespace fs = std::filesystem;

namespace {

const std::string SHIPPED_BOOK = std::string(VARNHOLT_SOURCE_DIR) + "/run/varnholt.vbk";
const char UCI_BOOK_MOVE[] = "uci\nposition startpos\ngo depth 2\nquit\n";

fs::path ScratchFolder(const std::string& what) {
  fs::path dir = fs::temp_directory_path() / ("varnholt-" + what + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void WriteFile(const fs::path& path, const std::string& contents) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << contents;
}

// A copy of the program at `program` (its folder is created).
void PlaceProgram(const fs::path& program) {
  fs::create_directories(program.parent_path());
  fs::copy_file(VARNHOLT_BINARY, program, fs::copy_options::overwrite_existing);
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int Make(const std::string& arguments) {
  std::string command = "make -s --no-print-directory -C '" + std::string(VARNHOLT_SOURCE_DIR) + "' " + arguments +
                        " >/dev/null 2>&1";
  return std::system(command.c_str());
}

// Every plain file below `dir`.
int FilesBelow(const fs::path& dir) {
  int count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) ++count;
  return count;
}

}  // namespace

// From a working folder that holds nothing, the program takes the INI file
// and the book beside itself; with both in the working folder, those win.
TEST(DataFiles, BesideTheProgramAndTheWorkingFolderFirst) {
  fs::path root = ScratchFolder("beside");
  fs::path program = root / "engine" / "varnholt";
  PlaceProgram(program);
  WriteFile(root / "engine" / "varnholt_5_00.ini", "#OPENING_BOOK_FILENAME own.vbk\n#SEARCH_MODE tournament\n");
  WriteFile(root / "engine" / "own.vbk", ReadFile(SHIPPED_BOOK));
  fs::create_directories(root / "gui");

  RunResult run = RunProgramAt(program.string(), (root / "gui").string(), UCI_BOOK_MOVE);
  EXPECT_EQ(run.exit_code, 0);
  const std::string folder = (root / "engine").string();
  EXPECT_TRUE(Has(run.output, folder + "/varnholt_5_00.ini found. Loading engine attributes.\n")) << run.output;
  EXPECT_TRUE(Has(run.output, "Opening book " + folder + "/own.vbk loaded!\n")) << run.output;
  EXPECT_TRUE(Has(run.output, "info string INI file " + folder + "/varnholt_5_00.ini\n")) << run.output;
  EXPECT_TRUE(Has(run.output, "info string book " + folder + "/own.vbk, ")) << run.output;
  EXPECT_TRUE(Has(run.output, "option name SearchMode type combo default tournament ")) << run.output;
  EXPECT_TRUE(Has(run.output, "info string book move ")) << run.output;

  // The working folder's INI file names a book that only the program's
  // folder holds: the INI from the working folder, the book from beside.
  WriteFile(root / "gui" / "varnholt_5_00.ini", "#TRANSPOSITION_TABLE_MEMORY_MB 8\n#OPENING_BOOK_FILENAME own.vbk\n");
  run = RunProgramAt(program.string(), (root / "gui").string(), UCI_BOOK_MOVE);
  EXPECT_TRUE(Has(run.output, "\nvarnholt_5_00.ini found. Loading engine attributes.\n")) << run.output;
  EXPECT_TRUE(Has(run.output, "Table memory footprint: 8 MB\n")) << run.output;
  EXPECT_TRUE(Has(run.output, "info string INI file varnholt_5_00.ini\n")) << run.output;
  EXPECT_TRUE(Has(run.output, "Opening book " + folder + "/own.vbk loaded!\n")) << run.output;

  // A book in the working folder wins over the one beside the program.
  WriteFile(root / "gui" / "own.vbk", ReadFile(SHIPPED_BOOK));
  run = RunProgramAt(program.string(), (root / "gui").string(), UCI_BOOK_MOVE);
  EXPECT_TRUE(Has(run.output, "Opening book own.vbk loaded!\n")) << run.output;
  EXPECT_TRUE(Has(run.output, "info string book own.vbk, ")) << run.output;
  fs::remove_all(root);
}

// A file of the INI's name that is a folder is no INI file.
TEST(DataFiles, AFolderIsNoDataFile) {
  fs::path root = ScratchFolder("folder");
  fs::path program = root / "engine" / "varnholt";
  PlaceProgram(program);
  fs::create_directories(root / "engine" / "varnholt_5_00.ini");
  fs::create_directories(root / "gui");
  RunResult run = RunProgramAt(program.string(), (root / "gui").string(), "xboard\nquit\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(Has(run.output, "No varnholt_5_00.ini file found - setting INI keys to default values.\n"))
      << run.output;
  EXPECT_TRUE(Has(run.output, "# no INI file varnholt_5_00.ini in the working folder, beside the program or in " +
                                  (root / "share" / "varnholt").string() + ": default settings\n"))
      << run.output;
  fs::remove_all(root);
}

// make install puts the program, the INI file and the book under the
// prefix; the program, started from /, plays a book move with the shipped
// settings (the tournament search); make uninstall takes away exactly those
// files, and share/varnholt once nothing else is in it. The prefix's bin and
// share were there before, empty, as Debian ships /usr/local: they stay, and
// so does a games folder that install made, since uninstall cannot tell it
// from one that was there.
TEST(Install, InstalledProgramFindsItsFilesAndUninstallRemovesThem) {
  fs::path prefix = ScratchFolder("prefix");
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share");
  const std::string build_dir = fs::path(VARNHOLT_BINARY).parent_path().string();
  const fs::path data = prefix / "share" / "varnholt";
  const fs::path others = data / "notes.txt";
  WriteFile(others, "not ours\n");
  for (const char* bindir : {"bin", "games"}) {
    std::string where = "PREFIX='" + prefix.string() + "' BINDIR=" + bindir;
    ASSERT_EQ(Make("install-files BUILD_DIR='" + build_dir + "' " + where), 0) << bindir;
    const fs::path program = prefix / bindir / "varnholt";
    ASSERT_TRUE(fs::exists(program));
    EXPECT_TRUE(fs::exists(data / "varnholt_5_00.ini"));
    EXPECT_EQ(ReadFile((data / "varnholt.vbk").string()), ReadFile(SHIPPED_BOOK));

    RunResult run = RunProgramAt(program.string(), "/", UCI_BOOK_MOVE);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(Has(run.output, "info string INI file " + (data / "varnholt_5_00.ini").string() + "\n"))
        << run.output;
    EXPECT_TRUE(Has(run.output, "info string book " + (data / "varnholt.vbk").string() + ", ")) << run.output;
    EXPECT_TRUE(Has(run.output, "option name SearchMode type combo default tournament ")) << run.output;
    EXPECT_TRUE(Has(run.output, "info string book move ")) << run.output;

    ASSERT_EQ(Make("uninstall " + where), 0) << bindir;
    EXPECT_TRUE(fs::is_directory(prefix / "bin")) << bindir;
    EXPECT_TRUE(fs::is_directory(prefix / "share")) << bindir;
    EXPECT_TRUE(fs::is_directory(prefix / bindir)) << bindir;
    EXPECT_TRUE(fs::is_empty(prefix / bindir)) << bindir;
    if (fs::exists(others)) {
      // Someone else's file stays, and with it its folder.
      EXPECT_EQ(FilesBelow(prefix), 1) << bindir;
      fs::remove(others);
    } else {
      EXPECT_EQ(FilesBelow(prefix), 0) << bindir;
      EXPECT_FALSE(fs::exists(data)) << bindir;
    }
  }
  fs::remove_all(prefix);
}
