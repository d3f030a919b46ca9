// Where F12 saves: the pictures folder as user-dirs.dirs and the environment name it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "screenshot_file.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

// An environment variable set (empty: unset) for as long as the object lives.
class EnvironmentSetting {
 public:
  EnvironmentSetting(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value.empty()) {
      unsetenv(name);
    } else {
      setenv(name, value.c_str(), 1);
    }
  }
  ~EnvironmentSetting() {
    if (old_.empty()) {
      unsetenv(name_);
    } else {
      setenv(name_, old_.c_str(), 1);
    }
  }
  EnvironmentSetting(const EnvironmentSetting&) = delete;
  EnvironmentSetting& operator=(const EnvironmentSetting&) = delete;

 private:
  const char* name_;
  std::string old_;
};

TEST(PicturesFolder, UserDirsFileReadAsTheShellWouldWithoutRunningOne) {
  struct Case {
    const char* text;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "/home/me/Pictures"},
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
       "/home/me/Bilder"},
      {"XDG_PICTURES_DIR=\"/srv/shots\"", "/srv/shots"},  // absolute, no final newline
      {"XDG_PICTURES_DIR=\"$HOME\"\n", "/home/me"},       // the folder switched off
      {"  XDG_PICTURES_DIR=\"$HOME/a b\"  # trailing comment\n", "/home/me/a b"},
      {"XDG_PICTURES_DIR=\"$HOME/say \\\"hi\\\" \\$5 \\\\ \\n\"\n",
       "/home/me/say \"hi\" $5 \\ \\n"},
      {"XDG_PICTURES_DIR=$HOME/Bare\\ Name\n", "/home/me/Bare Name"},
      // The last assignment counts; one the file's form has no place for leaves the earlier.
      {"XDG_PICTURES_DIR=\"$HOME/One\"\nXDG_PICTURES_DIR=\"$HOME/Two\"\n", "/home/me/Two"},
      {"XDG_PICTURES_DIR=\"$HOME/One\"\nXDG_PICTURES_DIR=\"Pictures\"\n", "/home/me/One"},
      // What a shell would expand or run is no folder of the file's.
      {"XDG_PICTURES_DIR=\"$HOMEPAGE/x\"\n", std::nullopt},
      {"XDG_PICTURES_DIR=\"$HOME/$(whoami)\"\n", std::nullopt},
      {"XDG_PICTURES_DIR=\"$HOME/`id`\"\n", std::nullopt},
      {"XDG_PICTURES_DIR=\"$HOME/open\n", std::nullopt},
      {"XDG_PICTURES_DIR=\"$HOME/x\" y\n", std::nullopt},
      {"XDG_PICTURES_DIR=\"\"\n", std::nullopt},
      {"XDG_PICTURES_DIRS=\"/x\"\nMY_XDG_PICTURES_DIR=\"/y\"\n# XDG_PICTURES_DIR=\"/z\"\n",
       std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::user_dir(c.text, "PICTURES", "/home/me"), c.want) << c.text;
  }
  EXPECT_EQ(host::user_dir("XDG_PICTURES_DIR=\"$HOME/P\"\n", "PICTURES", ""), std::nullopt)
      << "no home to put in";
}

TEST(PicturesFolder, TheEnvironmentThenTheFileThenTheHomeFolder) {
  struct Case {
    std::string environment;
    std::optional<std::string> from_file;
    std::string home;
    std::string want;
  };
  const Case cases[] = {
      {"/env/pics", "/file/pics", "/home/me", "/env/pics"},
      {"", "/file/pics", "/home/me", "/file/pics"},
      {"", std::nullopt, "/home/me", "/home/me"},
      {"", std::nullopt, "", "."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::pictures_directory(c.environment, c.from_file, c.home), c.want);
  }
}

// user-dirs.dirs as something other than a file: no value of its, never a window held up in
// an open that waits for a writer, or a read that never ends.
TEST(PicturesFolder, AUserDirsFileThatIsNoFileGivesNoFolder) {
  ScratchDirectory scratch;
  const fs::path config = scratch.path() / "config", home = scratch.path() / "home";
  fs::create_directories(config);
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    std::string want;
  } const cases[] = {
      {"a file", [](const fs::path& p) { std::ofstream(p) << "XDG_PICTURES_DIR=\"/srv/p\"\n"; },
       "/srv/p"},
      {"a FIFO nobody writes to", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       home.string()},
      {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       home.string()},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, home.string()},
  };
  const EnvironmentSetting settings[] = {
      {"XDG_CONFIG_HOME", config.string()}, {"HOME", home.string()}, {"XDG_PICTURES_DIR", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = config / "user-dirs.dirs";
    fs::remove_all(file);
    c.make(file);
    EXPECT_EQ(host::pictures_directory(), c.want);
  }
}

}  // namespace
