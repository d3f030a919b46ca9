// Every `#include "..."` of game/, platform/, host/ and tools/ against the layers' table,
// layers.txt at the top, which the build's include roots are made from too: which folder may
// include which. The include roots refuse most wrong includes already; this reads the ones
// they cannot see (a relative path, a header beside the including file) and names the file
// and the include that break a rule.
// The system's headers too: SDL and X11 only in the desktop front end, emscripten only in the
// page's, Windows' only in a Windows form (name_windows.cpp) of host/, platform/files/ or
// tools/.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What a layer may include, as prefixes of paths in the source tree.
struct Layer {
  std::string name;
  std::string folder;  // the files of the layer: this prefix, the longest one that matches
  std::vector<std::string> may_include;
};

// The table's rows: the layers, and the folders the libraries' include roots link into.
struct Table {
  std::vector<Layer> layers;
  std::vector<std::string> root_folders;
};

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  return first == std::string::npos ? ""
                                    : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// layers.txt's text as a table; a row that is not `layer <name> | <folder> | <prefix>...` or
// `root <library> | <folder> | <entry>...` throws with its line, so that no rule is lost
// to a typing slip.
Table read_table(const std::string& text) {
  Table table;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (trimmed(line).empty() || trimmed(line)[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream row(line);
    for (std::string field; std::getline(row, field, '|');) fields.push_back(trimmed(field));
    const std::vector<std::string> head = words_of(fields[0]);
    const auto wrong = [&](const std::string& why) {
      return std::runtime_error("layers.txt:" + std::to_string(number) + ": " + why + ": " + line);
    };
    if (fields.size() != 3 || head.size() < 2 || words_of(fields[1]).size() != 1 ||
        words_of(fields[2]).empty()) {
      throw wrong("not `<kind> <name> | <folder> | <paths>`");
    }
    const std::string name = trimmed(fields[0].substr(fields[0].find(' ')));
    if (head[0] == "layer") {
      table.layers.push_back({name, fields[1], words_of(fields[2])});
    } else if (head[0] == "root") {
      if (std::find(table.root_folders.begin(), table.root_folders.end(), fields[1]) ==
          table.root_folders.end()) {
        table.root_folders.push_back(fields[1]);
      }
    } else {
      throw wrong("a row is a `layer` or a `root`");
    }
  }
  return table;
}

const Table& table() {
  static const Table read = [] {
    std::ifstream in(PEMI2_LAYERS_FILE, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + PEMI2_LAYERS_FILE);
    return read_table(std::string(std::istreambuf_iterator<char>(in), {}));
  }();
  return read;
}

const Layer* layer_of(const std::string& path) {
  const Layer* found = nullptr;
  for (const Layer& layer : table().layers) {
    if (path.rfind(layer.folder, 0) == 0 && (!found || layer.folder.size() > found->folder.size()))
      found = &layer;
  }
  return found;
}

// Headers the build writes; they have no file in the tree.
const std::map<std::string, std::string> kGenerated = {{"font_data.h", "<generated>/font_data.h"}};

// Where an include lands: beside the including file, else in the first include root that
// has it (the folders the table's roots link into, the front ends', the tools').
std::string resolve(const std::set<std::string>& tree, const std::string& from,
                    const std::string& include) {
  const std::string here = fs::path(from).parent_path().generic_string();
  std::vector<std::string> roots = {here};
  for (const std::string& folder : table().root_folders) roots.push_back(folder);
  roots.insert(roots.end(), {"host/desktop", "host/web"});
  for (const std::string& file : tree) {
    if (file.rfind("tools/", 0) == 0)
      roots.push_back(fs::path(file).parent_path().generic_string());
  }
  for (const std::string& root : roots) {
    const std::string path = (fs::path(root) / include).lexically_normal().generic_string();
    if (tree.count(path)) return path;
  }
  const auto generated = kGenerated.find(include);
  return generated == kGenerated.end() ? "" : generated->second;
}

// A source file and what it includes, line by line.
using Sources = std::map<std::string, std::string>;

// Why `path` may not include the system's header `header`; "" when it may.
std::string system_header_refused(const std::string& path, const std::string& header) {
  const auto starts = [](const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
  };
  static const std::set<std::string> windows = {
      "windows.h", "shlobj.h", "knownfolders.h", "shellapi.h", "io.h", "direct.h", "process.h"};
  if (starts(header, "SDL") || starts(header, "X11/")) {
    return starts(path, "host/desktop/") ? "" : "only the desktop front end knows SDL and X11";
  }
  if (starts(header, "emscripten")) {
    return starts(path, "host/web/") ? "" : "only the page's front end knows emscripten";
  }
  if (windows.count(header)) {
    const std::string stem = fs::path(path).stem().string();
    const bool twin = stem.size() > 8 && stem.compare(stem.size() - 8, 8, "_windows") == 0;
    const bool place =
        starts(path, "host/") || starts(path, "platform/files/") || starts(path, "tools/");
    return twin && place ? ""
                         : "Windows' headers only in a Windows form (name_windows.cpp) of host/, "
                           "platform/files/ or tools/";
  }
  return "";
}

std::vector<std::string> broken_rules(const Sources& sources) {
  std::set<std::string> tree;
  for (const auto& [path, text] : sources) tree.insert(path);
  static const std::regex include_line(R"(^\s*#\s*include\s*"([^"]+)\")");
  static const std::regex system_line(R"(^\s*#\s*include\s*<([^>]+)>)");
  std::vector<std::string> broken;
  for (const auto& [path, text] : sources) {
    const Layer* layer = layer_of(path);
    if (!layer) continue;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      std::smatch m;
      if (std::regex_search(line, m, system_line)) {
        const std::string why = system_header_refused(path, m[1]);
        if (!why.empty()) broken.push_back(path + ": #include <" + std::string(m[1]) + ">: " + why);
        continue;
      }
      if (!std::regex_search(line, m, include_line)) continue;
      const std::string include = m[1], target = resolve(tree, path, include);
      const auto allowed = [&](const std::string& prefix) { return target.rfind(prefix, 0) == 0; };
      if (target.empty()) {
        broken.push_back(path + ": #include \"" + include + "\" names no file of the tree");
      } else if (std::none_of(layer->may_include.begin(), layer->may_include.end(), allowed)) {
        broken.push_back(path + ": #include \"" + include + "\" (" + target + "): " + layer->name +
                         " may not include " +
                         (layer_of(target) ? layer_of(target)->name : target));
      }
    }
  }
  return broken;
}

// Reads the sources of the four top folders into memory, keyed by their path from the top. A
// missing folder makes the directory iterator throw, which fails the test.
Sources read_tree(const fs::path& top) {
  Sources sources;
  for (const char* folder : {"game", "platform", "host", "tools"}) {
    for (const auto& entry : fs::recursive_directory_iterator(top / folder)) {
      const std::string extension = entry.path().extension().string();
      // A header with another extension would not enter the map, and an include of it would be
      // reported as naming no file.
      if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      // generic_string gives forward slashes on every platform, which the prefixes in the layers'
      // table rely on.
      sources[fs::relative(entry.path(), top).generic_string()] =
          std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return sources;
}

TEST(LayersTable, ReadsLayersWithTheirNamesFoldersAndPrefixes) {
  const Table read = read_table(
      "# a comment\n\nlayer host core | host/core/ | host/core/ platform/\n"
      "root  pemi2_host_core | host/core | run text\nroot pemi2_words | host/core | "
      "text/words.h\n");
  ASSERT_EQ(read.layers.size(), 1u);
  EXPECT_EQ(read.layers[0].name, "host core");
  EXPECT_EQ(read.layers[0].folder, "host/core/");
  EXPECT_EQ(read.layers[0].may_include, (std::vector<std::string>{"host/core/", "platform/"}));
  EXPECT_EQ(read.root_folders, std::vector<std::string>{"host/core"});
}

// A row the build or the check would read otherwise than meant is refused with its line.
TEST(LayersTable, RefusesAMalformedRowWithItsLine) {
  const char* const rows[] = {
      "layer game game/ | game/",           // a separator missing
      "layer game | game/ |",               // nothing it may include
      "layer | game/ | game/",              // no name
      "layer game | game/ platform/ | x/",  // two folders
      "rule game | game/ | game/",          // neither a layer nor a root
      "layer game | game/ | game/ | more",  // a field too many
  };
  for (const char* row : rows) {
    try {
      read_table(std::string("# the table\n") + row + "\n");
      ADD_FAILURE() << "read: " << row;
    } catch (const std::runtime_error& refused) {
      EXPECT_EQ(std::string(refused.what()).rfind("layers.txt:2: ", 0), 0u) << refused.what();
    }
  }
}

TEST(IncludeLayers, EveryIncludeOfTheTreeKeepsToTheTable) {
  const Sources sources = read_tree(PEMI2_SOURCE_DIR);
  ASSERT_TRUE(sources.count("game/main_flow.cpp") && sources.count("host/core/run/session.cpp") &&
              sources.count("tools/pemi2_pi/main.cpp"))
      << "not the source tree: " << PEMI2_SOURCE_DIR;
  std::string report;
  for (const std::string& line : broken_rules(sources)) report += line + "\n";
  EXPECT_EQ(report, "");
}

// One file with one include, in a tree holding the headers the cases name.
struct IncludeCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* what;
  const char* file;
  const char* include;
  const char* broken;  // what the report says after "file: #include "...", or "" if it holds
};

class IncludeRule : public testing::TestWithParam<IncludeCase> {};

TEST_P(IncludeRule, IsReportedWithTheFileAndTheInclude) {
  const IncludeCase& c = GetParam();
  Sources sources;
  for (const char* header :
       {"game/game.h", "game/game_facts.h", "game/extended.h", "platform/kit/kit.h",
        "platform/dos/dos_services.h", "platform/machine/machine.h", "platform/machine/shift_jis.h",
        "platform/picture/font.h", "platform/pi/pi_header.h", "host/core/run/session.h",
        "host/core/text/terminal_text.h", "host/desktop/sdl_display.h", "host/web/page.h",
        "tools/pemi2_pi/png_image.h"}) {
    sources[header] = "";
  }
  sources[c.file] =
      std::string("// a file\n#include <vector>\n  #  include \"") + c.include + "\"\n";
  const std::vector<std::string> broken = broken_rules(sources);
  if (*c.broken == '\0') {
    EXPECT_TRUE(broken.empty()) << broken.front();
  } else {
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(broken[0], std::string(c.file) + ": #include \"" + c.include + "\" " + c.broken);
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, IncludeRule, testing::Values(
    IncludeCase{"game_kit", "game/a.cpp", "kit/kit.h", ""},
    IncludeCase{"game_own_header", "game/a.cpp", "extended.h", ""},
    IncludeCase{"game_machine", "game/a.cpp", "machine/machine.h",
                "(platform/machine/machine.h): game may not include machine"},
    IncludeCase{"game_through_a_relative_path", "game/a.cpp", "../platform/machine/machine.h",
                "(platform/machine/machine.h): game may not include machine"},
    IncludeCase{"machine_kit", "platform/machine/a.cpp", "kit/kit.h",
                "(platform/kit/kit.h): machine may not include kit"},
    IncludeCase{"picture_machine", "platform/picture/a.cpp", "machine/machine.h", ""},
    IncludeCase{"picture_generated_font", "platform/picture/font.cpp", "font_data.h", ""},
    IncludeCase{"pi_machine", "platform/pi/a.cpp", "machine/machine.h",
                "(platform/machine/machine.h): pi may not include machine"},
    IncludeCase{"host_core_game", "host/core/a.cpp", "game.h",
                "(game/game.h): host core may not include game"},
    IncludeCase{"host_core_game_facts", "host/core/a.cpp", "game_facts.h", ""},
    IncludeCase{"host_core_game_inside", "host/core/a.cpp", "extended.h",
                "(game/extended.h): host core may not include game"},
    IncludeCase{"desktop_game_facts", "host/desktop/a.cpp", "game_facts.h", ""},
    IncludeCase{"tool_game_facts", "tools/pemi2_pi/a.cpp", "game_facts.h",
                "(game/game_facts.h): tools may not include game"},
    IncludeCase{"host_core_desktop", "host/core/a.cpp", "sdl_display.h",
                "(host/desktop/sdl_display.h): host core may not include desktop"},
    IncludeCase{"terminal_text_session", "host/core/text/terminal_text.cpp", "run/session.h",
                "(host/core/run/session.h): terminal text may not include host core"},
    IncludeCase{"desktop_game", "host/desktop/a.cpp", "game.h", ""},
    IncludeCase{"desktop_core", "host/desktop/a.cpp", "run/session.h", ""},
    IncludeCase{"desktop_web", "host/desktop/a.cpp", "page.h",
                "(host/web/page.h): desktop may not include web"},
    IncludeCase{"web_desktop", "host/web/a.cpp", "sdl_display.h",
                "(host/desktop/sdl_display.h): web may not include desktop"},
    IncludeCase{"tool_kit", "tools/pemi2_pi/a.cpp", "kit/kit.h",
                "(platform/kit/kit.h): tools may not include kit"},
    IncludeCase{"tool_pi_header", "tools/pemi2_pi/a.cpp", "pi/pi_header.h", ""},
    IncludeCase{"tool_font", "tools/splash_art/a.cpp", "picture/font.h", ""},
    IncludeCase{"tool_other_tool", "tools/splash_art/a.cpp", "png_image.h", ""},
    IncludeCase{"tool_shift_jis", "tools/pemi2_pi/a.cpp", "machine/shift_jis.h", ""},
    IncludeCase{"tool_machine", "tools/pemi2_pi/a.cpp", "machine/machine.h",
                "(platform/machine/machine.h): tools may not include machine"},
    IncludeCase{"tool_terminal_text", "tools/pemi2_pi/a.cpp", "text/terminal_text.h", ""},
    IncludeCase{"tool_session", "tools/pemi2_pi/a.cpp", "run/session.h",
                "(host/core/run/session.h): tools may not include host core"},
    IncludeCase{"a_missing_file", "game/a.cpp", "gone.h", "names no file of the tree"}),
    [](const testing::TestParamInfo<IncludeCase>& param) { return std::string(param.param.what); });
// clang-format on

// The system's headers, each in a file of a layer that may or may not know that system.
TEST(IncludeLayers, TheSystemsHeadersOnlyWhereTheirSystemIsKnown) {
  struct Case {
    const char* file;
    const char* header;
    bool allowed;
  };
  const Case cases[] = {
      {"host/desktop/sdl_display.cpp", "SDL.h", true},
      {"host/desktop/x11_errors.cpp", "X11/Xlib.h", true},
      {"host/core/run/session.cpp", "SDL.h", false},
      {"game/main_flow.cpp", "SDL.h", false},
      {"host/web/page.cpp", "emscripten.h", true},
      {"host/desktop/main.cpp", "emscripten/emscripten.h", false},
      {"host/core/replay/replay_child_windows.cpp", "windows.h", true},
      {"platform/files/durable_file_windows.cpp", "windows.h", true},
      {"tools/pemi2_pi/text_converter_windows.cpp", "windows.h", true},
      {"host/core/replay/replay_child.cpp", "windows.h", false},
      {"platform/files/durable_file.cpp", "io.h", false},
      {"platform/machine/clock_windows.cpp", "windows.h", false},
      {"game/score_windows.cpp", "windows.h", false},
      {"host/core/run/session.cpp", "vector", true},
  };
  for (const Case& c : cases) {
    Sources sources;
    sources[c.file] = std::string("#include <") + c.header + ">\n";
    const std::vector<std::string> broken = broken_rules(sources);
    EXPECT_EQ(broken.empty(), c.allowed) << c.file << " <" << c.header << ">";
    if (!broken.empty()) {
      EXPECT_EQ(broken[0].rfind(std::string(c.file) + ": #include <" + c.header + ">: ", 0), 0u)
          << broken[0];
    }
  }
}

}  // namespace
