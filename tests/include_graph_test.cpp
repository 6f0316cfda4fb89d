// The includes among the engine's own sources: they point downward and form
// no circle. A file and its header are one unit (board/attack.cpp and
// board/attack.h are board/attack), so a circle through a .cpp counts as
// much as one between headers. The test files and build folders are left
// out: tests may include anything.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using IncludeGraph = std::map<std::string, std::set<std::string>>;

bool LeftOut(const std::string& folder) {
  return folder == "tests" || folder == "cache" || folder == ".git" || folder.rfind("build", 0) == 0;
}

bool IsSource(const fs::path& path) {
  std::string ext = path.extension().string();
  return ext == ".cpp" || ext == ".h" || ext == ".hpp" || ext == ".cc";
}

std::string UnitOf(const std::string& path) { return fs::path(path).replace_extension().generic_string(); }

// Every source under `root` (its path relative to root), folders left out
// as above.
std::set<std::string> SourcesUnder(const fs::path& root) {
  std::set<std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string name = it->path().filename().string();
    if (it->is_directory() && LeftOut(name)) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && IsSource(it->path()))
      files.insert(fs::relative(it->path(), root).generic_string());
  }
  return files;
}

// Unit -> the other units it includes. An include names a file from the
// root or from the including file's folder; one that names none of the
// tree's files (a system header) is no edge.
// The quoted name of an #include line (blanks allowed around the '#'), or
// "" for any other line. (GCC 12 warns inside <regex> at -O3, so the line
// is read by hand.)
std::string IncludedName(const std::string& line) {
  size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line[at] != '#') return "";
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos || line.compare(at, 7, "include") != 0) return "";
  at = line.find_first_not_of(" \t", at + 7);
  if (at == std::string::npos || line[at] != '"') return "";
  size_t end = line.find('"', at + 1);
  return end == std::string::npos || end == at + 1 ? "" : line.substr(at + 1, end - at - 1);
}

IncludeGraph IncludesUnder(const fs::path& root) {
  std::set<std::string> files = SourcesUnder(root);
  IncludeGraph graph;
  for (const std::string& file : files) {
    std::string unit = UnitOf(file);
    graph[unit];
    std::ifstream in(root / file);
    std::string line;
    while (std::getline(in, line)) {
      const std::string name = IncludedName(line);
      if (name.empty()) continue;
      std::string from_root = fs::path(name).lexically_normal().generic_string();
      std::string from_folder = (fs::path(file).parent_path() / name).lexically_normal().generic_string();
      std::string hit = files.count(from_root) ? from_root : files.count(from_folder) ? from_folder : "";
      if (!hit.empty() && UnitOf(hit) != unit) graph[unit].insert(UnitOf(hit));
    }
  }
  return graph;
}

// One circle of the graph as "a -> b -> a", or "" when it has none.
std::string FirstCircle(const IncludeGraph& graph) {
  enum State { UNSEEN, ON_PATH, DONE };
  std::map<std::string, State> state;
  std::vector<std::string> path;
  std::string circle;
  std::function<bool(const std::string&)> visit = [&](const std::string& unit) {
    state[unit] = ON_PATH;
    path.push_back(unit);
    auto edges = graph.find(unit);
    if (edges != graph.end()) {
      for (const std::string& next : edges->second) {
        if (state[next] == ON_PATH) {
          auto start = std::find(path.begin(), path.end(), next);
          for (auto p = start; p != path.end(); ++p) circle += *p + " -> ";
          circle += next;
          return true;
        }
        if (state[next] == UNSEEN && visit(next)) return true;
      }
    }
    path.pop_back();
    state[unit] = DONE;
    return false;
  };
  for (const auto& [unit, edges] : graph)
    if (state[unit] == UNSEEN && visit(unit)) return circle;
  return "";
}

// The includes of the units in `folder` that reach outside `allowed`.
std::vector<std::string> IncludesOutside(const IncludeGraph& graph, const std::string& folder,
                                         const std::set<std::string>& allowed) {
  std::vector<std::string> outside;
  for (const auto& [unit, edges] : graph) {
    if (unit.rfind(folder + "/", 0) != 0) continue;
    for (const std::string& target : edges) {
      std::string target_folder = target.substr(0, target.find('/'));
      if (!allowed.count(target_folder)) outside.push_back(unit + " -> " + target);
    }
  }
  return outside;
}

// A throwaway source tree for the checks' own tests.
class SourceTree : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("varnholt-includes-" + std::to_string(::getpid()) + "-" +
                                         testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  void Write(const std::string& path, const std::string& text) {
    fs::create_directories((root_ / path).parent_path());
    std::ofstream(root_ / path) << text;
  }
  fs::path root_;
};

}  // namespace

TEST_F(SourceTree, ACircleThroughAFileAndItsHeaderIsFound) {
  // low.cpp reaching up to high.h closes a circle that no header alone has.
  Write("b/low.h", "#pragma once\n");
  Write("b/low.cpp", "#include \"b/low.h\"\n#include \"s/high.h\"\n");
  Write("s/high.h", "#pragma once\n");
  Write("s/high.cpp", "#include \"s/high.h\"\n#include \"b/low.h\"\n");
  EXPECT_EQ(FirstCircle(IncludesUnder(root_)), "b/low -> s/high -> b/low");
}

TEST_F(SourceTree, IncludesThatPointDownwardMakeNoCircle) {
  Write("b/low.h", "#pragma once\n#include <cstdint>\n");
  Write("b/low.cpp", "#include \"b/low.h\"\n");
  Write("b/mid.h", "#pragma once\n#include \"low.h\"\n");  // from its own folder
  Write("s/high.cpp", "#include \"b/mid.h\"\n#include \"b/low.h\"\n");
  // The tests folder is left out: what a test helper includes closes no
  // circle, and an include of it is no edge.
  Write("tests/helper.h", "#pragma once\n#include \"s/high.h\"\n");
  Write("s/high.h", "#pragma once\n#include \"tests/helper.h\"\n");
  IncludeGraph graph = IncludesUnder(root_);
  EXPECT_EQ(FirstCircle(graph), "");
  EXPECT_EQ(graph["b/mid"], std::set<std::string>{"b/low"});
  EXPECT_EQ(graph["s/high"], (std::set<std::string>{"b/low", "b/mid"}));
  EXPECT_EQ(graph.count("tests/helper"), 0u);
}

TEST_F(SourceTree, AnIncludeOutsideTheAllowedFoldersIsNamed) {
  Write("b/low.cpp", "#include \"s/high.h\"\n#include \"p/tool.h\"\n");
  Write("s/high.h", "#pragma once\n");
  Write("p/tool.h", "#pragma once\n");
  EXPECT_EQ(IncludesOutside(IncludesUnder(root_), "b", {"b", "p"}), std::vector<std::string>{"b/low -> s/high"});
}

TEST(EngineIncludes, FormNoCircle) {
  IncludeGraph graph = IncludesUnder(VARNHOLT_SOURCE_DIR);
  ASSERT_GT(graph.count("board/board"), 0u) << "no sources found under " << VARNHOLT_SOURCE_DIR;
  EXPECT_EQ(FirstCircle(graph), "");
}

// The position sits at the bottom: the board uses only itself and the
// platform, the book nothing of the front ends that use it.
TEST(EngineIncludes, PointDownward) {
  IncludeGraph graph = IncludesUnder(VARNHOLT_SOURCE_DIR);
  EXPECT_EQ(IncludesOutside(graph, "board", {"board", "platform"}), std::vector<std::string>{});
  EXPECT_EQ(IncludesOutside(graph, "book", {"board", "book", "eval", "search", "platform"}),
            std::vector<std::string>{});
}
