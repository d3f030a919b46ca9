// The window's kept settings: the file's place, its text both ways, and what a damaged file,
// a strange file or a folder that cannot be written does (one line, the defaults, no harm).
#include "run/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/scratch_directory.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// Reads in binary so that line endings and stray bytes reach the comparisons unchanged. A file
// that cannot be opened gives an empty string rather than a failure here.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Directory iteration has no fixed order, so the names are sorted to make whole-list comparisons
// stable. Dotfiles are listed too, so a hidden leftover would also show up.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SettingsFile, LivesUnderTheConfigHome) {
  // An empty or relative config home counts as unset and falls back to .config under the home
  // folder. With neither folder usable the path is empty, meaning there is no place to keep
  // settings.
  const struct {
    const char *config_home, *home, *want;
  } cases[] = {
      {"/cfg", "/home/me", "/cfg/pemi2/pemi2.conf"},
      {nullptr, "/home/me", "/home/me/.config/pemi2/pemi2.conf"},
      {"", "/home/me", "/home/me/.config/pemi2/pemi2.conf"},
      {"relative/cfg", "/home/me", "/home/me/.config/pemi2/pemi2.conf"},  // ignored, as specified
      {nullptr, nullptr, ""},
      {nullptr, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(settings_path(c.config_home, c.home), c.want)
        << (c.config_home ? c.config_home : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
}

TEST(SettingsFile, OnWindowsLivesUnderAppData) {
  // The added separator is a backslash whatever the input uses: d:/roaming becomes
  // d:/roaming\pemi2\pemi2.conf. A drive with a slash or a network share counts as absolute; a
  // bare drive letter does not, and gives no path.
  const struct {
    const char *app_data, *want;
  } cases[] = {
      {"C:\\Users\\me\\AppData\\Roaming", "C:\\Users\\me\\AppData\\Roaming\\pemi2\\pemi2.conf"},
      {"d:/roaming", "d:/roaming\\pemi2\\pemi2.conf"},
      {"\\\\server\\me", "\\\\server\\me\\pemi2\\pemi2.conf"},
      {"Roaming", ""},  // relative: no folder
      {"C:", ""},       // the drive's current folder, whatever that is
      {"", ""},
      {nullptr, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(windows_settings_path(c.app_data), c.want) << (c.app_data ? c.app_data : "(unset)");
  }
}

TEST(SettingsFile, WhatIsWrittenIsReadBackAndReplacesTheOldFile) {
  ScratchDirectory scratch;
  const fs::path path = scratch.path() / "config" / "pemi2" / "pemi2.conf";  // folders made
  // The fields run in the order scale, width, height, fullscreen, 4:3 aspect, server, name. A
  // whole-number size fills the scale and leaves the pair zero, WIDTHxHEIGHT does the reverse, and
  // three zeros mean auto.
  const Settings cases[] = {
      {},
      {2, 0, 0, false, false, "https://scores.example:8642/pemi2", "Ann B."},
      {3, 0, 0, true, false},
      {0, 1366, 854, false, true},
      {0, 0, 0, true, true},
  };
  // Every case goes to the same path, so each write after the first must drop what the one before
  // left, such as the server and name of the second case. The order matters: the text check after
  // the loop reads the last case, with auto size and fullscreen on.
  for (const Settings& settings : cases) {
    std::string problem;
    ASSERT_TRUE(write_settings(path.string(), settings, problem)) << problem;
    EXPECT_EQ(read_settings(path.string(), problem), settings) << read_file(path);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(entries(path.parent_path()), std::vector<std::string>{"pemi2.conf"})
        << "no temporary file left beside it";
  }
  // What a player opens in an editor: one commented line a setting.
  EXPECT_NE(read_file(path).find("\nsize = auto\n# fullscreen: yes or no\nfullscreen = yes\n"),
            std::string::npos)
      << read_file(path);
}

TEST(SettingsFile, HandWrittenTextIsTakenLeniently) {
  // These rows fix what must stay accepted: spaces and tabs around names and values, CRLF ends, a
  // capital X, yes, on or true, and a # that starts a comment even right after a value. A later
  // line overrides an earlier one even when it goes back to the default, so size 3 then auto
  // leaves three zeros. Spaces inside a player's name survive while those around it go.
  const struct {
    const char* text;
    Settings want;
  } cases[] = {
      {"", {}},
      {"# nothing but a comment\n\n   \n", {}},
      {"size=2\nfullscreen=yes\naspect=4:3\n", {2, 0, 0, true, true}},
      {"  size   =  1280X800  \r\n\tfullscreen = on\r\n", {0, 1280, 800, true, false}},
      {"size = 3\nsize = auto\nfullscreen = true\nfullscreen = off\n", {}},  // the last wins
      {"aspect = square", {}},  // no newline at the end
      {"size = 2  # twice 640 x 400\nfullscreen = yes# at once\n", {2, 0, 0, true, false}},
      {"\xEF\xBB\xBFsize = 2\r\n", {2, 0, 0, false, false}},  // an editor's byte-order mark
      {"server = http://127.0.0.1:8642\nname =  Ann B.  \n",
       {0, 0, 0, false, false, "http://127.0.0.1:8642", "Ann B."}},
  };
  for (const auto& c : cases) {
    std::string problem;
    EXPECT_EQ(parse_settings(c.text, "pemi2.conf", problem), c.want) << c.text;
    // Leniency is silent: accepted text must leave no message, however untidy it is.
    EXPECT_EQ(problem, "") << c.text;
  }
}

// A line that cannot be taken is told and left out; every other line is taken.
TEST(SettingsFile, ADamagedLineIsToldAndLeftOut) {
  const Settings fullscreen{0, 0, 0, true, false};
  const struct {
    const char* text;
    const char* problem;
    Settings want;
  } cases[] = {
      {"size = 2\nfullscreen = maybe\n",
       "pemi2.conf line 2: fullscreen wants yes or no; that line is left out",
       {2, 0, 0, false, false}},
      {"fullscreen = yes\nsize = 0\n", "pemi2.conf line 2: size wants auto, N or WIDTHxHEIGHT",
       fullscreen},
      {"size = 2\nsize = 17\n", "pemi2.conf line 2: size wants", {2, 0, 0, false, false}},
      {"size = 640x\n", "pemi2.conf line 1: size wants", {}},
      {"size = 0x400\n", "pemi2.conf line 1: size wants", {}},
      {"size = 99999x400\n", "pemi2.conf line 1: size wants", {}},
      {"size = -2\n", "pemi2.conf line 1: size wants", {}},
      {"aspect = 16:9\n", "pemi2.conf line 1: aspect wants square or 4:3", {}},
      {"fulscreen = yes\n", "pemi2.conf line 1: no setting called 'fulscreen'", {}},
      {"fullscreen\n", "pemi2.conf line 1: not a line 'name = value'", {}},
      {"server = scores.example\n", "pemi2.conf line 1: server wants a URL that starts with", {}},
      {"name =\n", "pemi2.conf line 1: name wants 1 to 20 characters", {}},
      {"\x1b]0;owned\x07 = 1\n", "pemi2.conf line 1: no setting called '\\x1B]0;owned\\x07'", {}},
      {"size = big\nfullscreen = yes\naspect = wide\nname =\n",
       "pemi2.conf line 1: size wants auto, N or WIDTHxHEIGHT; it and 2 more lines are left out",
       fullscreen},
  };
  for (const auto& c : cases) {
    std::string problem;
    EXPECT_EQ(parse_settings(c.text, "pemi2.conf", problem), c.want) << c.text;
    // A reverse search limited to position 0 is a starts-with test, so a row may give just the
    // beginning of its message.
    EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << c.text << " gave: " << problem;
    // However many lines are bad, the message must stay a single line.
    EXPECT_EQ(problem.find('\n'), std::string::npos);
  }
}

TEST(SettingsFile, WhatIsNotASettingsFileIsOneLineAndTheDefaults) {
  ScratchDirectory scratch;
  const auto at = [&](const char* name) { return (scratch.path() / name).string(); };
  std::ofstream(at("damaged.conf")) << "fullscreen = yes\nsize = huge\n";
  // The 5000 # characters are a valid comment and the next line is a good setting, so a reader
  // that took the file despite its length would turn fullscreen on and fail the check below.
  std::ofstream(at("long.conf")) << std::string(5000, '#') << "\nfullscreen = yes\n";
  fs::create_directory(at("folder.conf"));
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a reader
  // that simply opened it would hang the test. Mode 0600 lets the owner read it, so permissions
  // are not what stops the read.
  ASSERT_EQ(mkfifo(at("fifo.conf").c_str(), 0600), 0);  // must not hold up the start
  const struct {
    const char* name;
    const char* problem;  // "" for none
  } cases[] = {
      {"missing.conf", ""},
      {"damaged.conf", "damaged.conf line 2: size wants"},
      {"long.conf", "long.conf is longer than any settings file; using the default settings"},
      {"folder.conf", "folder.conf is not a regular file; using the default settings"},
      {"fifo.conf", "fifo.conf is not a regular file; using the default settings"},
  };
  for (const auto& c : cases) {
    std::string problem;
    // The damaged file's good line is taken.
    const bool damaged = std::string(c.name) == "damaged.conf";
    EXPECT_EQ(read_settings(at(c.name), problem).fullscreen, damaged) << c.name;
    // Having no settings file is an ordinary state, so it gives the defaults without a message.
    if (c.problem[0] == '\0') {
      EXPECT_EQ(problem, "") << c.name;
    } else {
      // Searches anywhere in the message because the scratch folder's path comes before the file
      // name.
      EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << " gave: " << problem;
    }
  }
}

// Dotfile managers keep the settings as a link into a folder of their own: the file at its
// end takes the settings and the link stays; a FIFO under the name is refused and kept.
TEST(SettingsFile, ALinkKeepsAndAFifoIsRefused) {
  ScratchDirectory scratch;
  fs::create_directories(scratch.path() / "dotfiles");
  fs::create_directories(scratch.path() / "config");
  std::ofstream(scratch.path() / "dotfiles" / "pemi2.conf") << "size = 2\n";
  const fs::path linked = scratch.path() / "config" / "pemi2.conf";
  // A relative link target is resolved from the link's own folder, config, so it has to climb one
  // level to reach dotfiles.
  fs::create_symlink("../dotfiles/pemi2.conf", linked);
  std::string problem;
  ASSERT_TRUE(write_settings(linked.string(), {3, 0, 0, false, false}, problem)) << problem;
  // Renaming a new file over the link's own name would replace the link and leave the file in
  // dotfiles stale; this check and the next catch both halves of that.
  EXPECT_TRUE(fs::is_symlink(linked));
  EXPECT_NE(read_file(scratch.path() / "dotfiles" / "pemi2.conf").find("\nsize = 3\n"),
            std::string::npos);

  const fs::path fifo = scratch.path() / "fifo.conf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(write_settings(fifo.string(), {3, 0, 0, false, false}, problem));
  EXPECT_EQ(problem, "cannot write " + fifo.string() +
                         ": a FIFO is there, not a regular file, so nothing was written; the "
                         "settings are not kept");
  // A rename would succeed over a FIFO and turn the name into a regular file, so the type is
  // checked as well as the message.
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(SettingsFile, AFolderThatCannotBeWrittenIsOneLineAndNoHarm) {
  ScratchDirectory scratch;
  // A file where the folder should be; a folder where the file should be: both fail as root
  // too, where permissions would not.
  std::ofstream(scratch.path() / "config") << "not a folder";
  // Makes a directory named pemi2.conf, so the parent folder is writable but the final name cannot
  // become a file.
  fs::create_directories(scratch.path() / "taken" / "pemi2.conf");
  const std::string old_text = "size = 2\n";
  fs::create_directory(scratch.path() / "locked");
  std::ofstream(scratch.path() / "locked" / "pemi2.conf") << old_text;
  // Set after the old file is in place, since read and execute without write allow listing and
  // opening but no new entries.
  fs::permissions(scratch.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  // Root passes permission checks, so the locked row would succeed there and is skipped; the other
  // two rows fail for any user.
  const bool permissions_apply = geteuid() != 0;

  const struct {
    fs::path path;
    const char* problem;
  } cases[] = {
      {scratch.path() / "config" / "pemi2" / "pemi2.conf", "cannot make "},
      {scratch.path() / "taken" / "pemi2.conf", "cannot write "},
      {scratch.path() / "locked" / "pemi2.conf", "cannot write "},
  };
  for (const auto& c : cases) {
    if (c.path.parent_path().filename() == "locked" && !permissions_apply) continue;
    std::string problem;
    EXPECT_FALSE(write_settings(c.path.string(), {2, 0, 0, true, true}, problem)) << c.path;
    EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << c.path << " gave: " << problem;
    EXPECT_NE(problem.find("; the settings are not kept"), std::string::npos) << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos);
  }
  EXPECT_EQ(entries(scratch.path() / "taken"), std::vector<std::string>{"pemi2.conf"})
      << "the temporary file is gone";
  // A failed write must leave the earlier settings whole, neither emptied nor half replaced.
  EXPECT_EQ(read_file(scratch.path() / "locked" / "pemi2.conf"), old_text);
}

TEST(SettingsFile, TheCommandLineWinsForTheRun) {
  // The kept values differ from what the options below ask for, so each override shows: a window
  // with an exact size, not fullscreen, at 4:3.
  const Settings kept{0, 1366, 854, false, true};
  // Size is replaced as a unit: --scale=2 over 1366 by 854 gives 2, 0, 0, because a leftover width
  // and height would contradict the scale. Options not given keep the stored value.
  const struct {
    std::vector<std::string> args;
    Settings want;
  } cases[] = {
      {{}, kept},
      {{"--scale=2"}, {2, 0, 0, false, true}},
      {{"--fullscreen"}, {0, 1366, 854, true, true}},
      {{"--aspect=square"}, {0, 1366, 854, false, false}},
      {{"--aspect", "4:3", "--scale", "1"}, {1, 0, 0, false, true}},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto options = parse_options(c.args, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(settings_for_run(kept, *options), c.want) << testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace host
