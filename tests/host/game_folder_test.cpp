// The folder the game plays in: the choice alone, then through the program as a user starts it.
#include "game_folder.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "support/headless_run.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using host::FolderKind;

std::set<std::string> entries(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code missing;
  for (fs::directory_iterator it(folder, missing), end; !missing && it != end; ++it) {
    names.insert(it->path().filename().string());
  }
  return names;
}

TEST(GameFolder, ChosenFromTheOptionTheCurrentFolderAndTheEnvironment) {
  struct Case {
    host::FolderFacts facts;
    FolderKind kind;
    std::string path;
  };
  const Case cases[] = {
      {{"", true, "/data", "/home/me"}, FolderKind::kHere, ""},
      {{"", false, "/data", "/home/me"}, FolderKind::kOwn, "/data/pemi2"},
      {{"", false, "", "/home/me"}, FolderKind::kOwn, "/home/me/.local/share/pemi2"},
      // A relative XDG_DATA_HOME is invalid, as if unset.
      {{"", false, "data", "/home/me"}, FolderKind::kOwn, "/home/me/.local/share/pemi2"},
      {{"", true, "", ""}, FolderKind::kHere, ""},
      // The option wins over a current folder that holds the game's files.
      {{"games/p2", true, "/data", "/home/me"}, FolderKind::kNamed, "games/p2"},
      {{".", false, "", ""}, FolderKind::kNamed, "."},
      // A headless run plays where it is started, unless told otherwise.
      {{"", false, "/data", "/home/me", true}, FolderKind::kHere, ""},
      {{"games/p2", false, "/data", "/home/me", true}, FolderKind::kNamed, "games/p2"},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto folder = host::choose_game_folder(c.facts, error);
    ASSERT_TRUE(folder) << c.facts.named << " | " << c.facts.data_home << ": " << error;
    EXPECT_EQ(folder->kind, c.kind) << c.path;
    EXPECT_EQ(folder->path, c.path);
  }
  std::string error;
  EXPECT_FALSE(host::choose_game_folder({"", false, "", ""}, error));
  EXPECT_NE(error.find("--data-dir=DIR"), std::string::npos) << error;
}

// A relative HOME is no home folder, as a relative XDG_DATA_HOME is no data folder: the
// password file's home folder takes its place.
TEST(GameFolder, ARelativeHomeIsRefused) {
  const passwd* user = getpwuid(getuid());
  ASSERT_TRUE(user && user->pw_dir);
  headless::Sandbox sandbox;
  headless::RunOptions options;
  options.own_folder = true;
  options.environment = {"HOME=home"};
  options.window = true;  // --help alone: no window opens
  const std::string help = sandbox.run({"--help"}, options).out;
  EXPECT_EQ(help.substr(help.rfind('\n', help.size() - 2) + 1),
            "Started here, it plays in " + std::string(user->pw_dir) + "/.local/share/pemi2.\n");
}

TEST(GameFolder, TheCurrentFolderCountsWhenItHoldsAGameFileInAnyCase) {
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{}, false},
      {{"qx2.pi"}, true},
      {{"QX2.PI"}, true},
      {{"Pemi2.Dat"}, true},
      {{"qx2.pi.bak", "PEMI2.DAT.new-abcdef", "qx2", "readme"}, false},
  };
  for (const auto& [files, holds] : cases) {
    ScratchDirectory scratch;
    for (const std::string& name : files) std::ofstream(name) << "x";
    EXPECT_EQ(host::holds_game_file("."), holds) << (files.empty() ? "(empty)" : files[0]);
  }
}

// Each run is started from a folder with a short game's script in it. A headless run replays
// it and records it there, and the best score it saves shows where it played. A run for the
// window is started where no display can be reached: it chooses and makes its folder, says so,
// and ends before any game, so it shows where the window would play.
struct Start {
  const char* what;
  bool window;
  std::vector<std::string> here;         // files in the folder it is started in
  std::vector<std::string> environment;  // "@/" stands for the sandbox
  std::vector<std::string> args;
  std::string folder;  // where it plays, in the sandbox; empty: where it was started
  std::string score;   // the best-score file's name there (a headless run's)
  bool gets_picture;   // the installed title picture is copied there
};

std::string in_sandbox(const headless::Sandbox& sandbox, const std::string& text) {
  return text.find("@/") == std::string::npos
             ? text
             : text.substr(0, text.find("@/")) +
                   sandbox.beside(text.substr(text.find("@/") + 2)).string();
}

headless::RunOptions started_as(const Start& start, const headless::Sandbox& sandbox) {
  headless::RunOptions options;
  options.own_folder = true;
  for (const std::string& variable : start.environment) {
    options.environment.push_back(in_sandbox(sandbox, variable));
  }
  // A window on SDL's screenless driver, chosen on purpose: the run chooses its folder as a
  // window run does (without any display it would make none).
  if (start.window) {
    options.window = true;
    options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"};
    options.environment.push_back("SDL_VIDEODRIVER=dummy");
    options.timeout_seconds = 30;
  }
  return options;
}

TEST(GameFolder, TheProgramPlaysInTheFolderItChoosesAndKeepsNamedFilesWhereItStarted) {
  const std::string script =
      headless::read_file(fs::path(PEMI2_SOURCE_DIR) / "tests/data/replays/first_run.txt");
  const std::string splash = headless::read_file(PEMI2_SPLASH_PI);
  const Start starts[] = {
      {"the window from an empty folder", true, {}, {}, {}, "home/.local/share/pemi2", "", true},
      {"the window with XDG_DATA_HOME",
       true,
       {},
       {"XDG_DATA_HOME=@/data"},
       {},
       "data/pemi2",
       "",
       true},
      {"the window with a relative XDG_DATA_HOME",
       true,
       {},
       {"XDG_DATA_HOME=data"},
       {},
       "home/.local/share/pemi2",
       "",
       true},
      {"the window beside a best score",
       true,
       {"pemi2.dat"},
       {"XDG_DATA_HOME=@/data"},
       {},
       "",
       "",
       false},
      // A tool's run never touches the player's folder.
      {"headless from an empty folder", false, {}, {}, {}, "", "PEMI2.DAT", false},
      {"headless with XDG_DATA_HOME",
       false,
       {},
       {"XDG_DATA_HOME=@/data"},
       {},
       "",
       "PEMI2.DAT",
       false},
      {"headless beside a best score",
       false,
       {"pemi2.dat"},
       {"XDG_DATA_HOME=@/data"},
       {},
       "",
       "pemi2.dat",
       false},
      {"headless beside a title picture", false, {"QX2.PI"}, {}, {}, "", "PEMI2.DAT", false},
      {"headless with --data-dir, as it is",
       false,
       {"PEMI2.DAT"},
       {},
       {"--data-dir=@/named/deep"},
       "named/deep",
       "PEMI2.DAT",
       false},
  };
  for (const Start& start : starts) {
    SCOPED_TRACE(start.what);
    headless::Sandbox sandbox;
    sandbox.write("script.txt", script);
    for (const std::string& name : start.here)
      sandbox.write(name, name == "QX2.PI" ? splash : "0.000000");
    const headless::RunOptions options = started_as(start, sandbox);
    std::vector<std::string> args = {"--input=script.txt", "--record=rec.txt"};
    if (start.window) args.push_back("--until=2");  // in real time, a window plays on
    for (const std::string& arg : start.args) args.push_back(in_sandbox(sandbox, arg));
    // --help (after --data-dir where one is given) tells where such a run plays, and makes
    // nothing.
    std::vector<std::string> help_args = {args.back(), "--help"};
    if (!start.window) help_args.push_back("--headless");
    const std::string help = sandbox.run(help_args, options).out;
    const std::string told = help.substr(help.rfind('\n', help.size() - 2) + 1);
    EXPECT_EQ(told, start.folder.empty() ? "Started here, it plays in the current folder.\n"
                                         : "Started here, it plays in " +
                                               sandbox.beside(start.folder).string() + ".\n");
    EXPECT_FALSE(fs::exists(sandbox.beside(start.folder.empty() ? "home" : start.folder)));

    const auto run = sandbox.run(args, options);
    const fs::path folder = start.folder.empty() ? sandbox.dir() : sandbox.beside(start.folder);
    const std::string playing_in = "pemi2: playing in " + folder.string() + "\n";
    std::set<std::string> here = {"script.txt"};
    for (const std::string& name : start.here) here.insert(name);
    std::set<std::string> played;
    if (start.gets_picture) played.insert("qx2.pi");
    if (start.window) {
      ASSERT_FALSE(run.timed_out);
      EXPECT_EQ(run.exit_status, 0) << run.err;
      if (!start.folder.empty()) {
        EXPECT_EQ(run.err.rfind(playing_in, 0), 0u) << run.err;
      }
      here.insert("rec.txt");
    } else {
      ASSERT_EQ(run.exit_status, 0) << run.err;
      EXPECT_NE(sandbox.read("rec.txt"), "") << "the record lands where the program started";
      here.insert("rec.txt");
      played.insert(start.score);
      EXPECT_EQ(run.err, start.folder.empty() ? "" : playing_in);
      EXPECT_NE(headless::read_file(folder / start.score), "0.000000")
          << "the best score is kept where it plays";
    }
    if (start.folder.empty()) {
      played.insert(here.begin(), here.end());
      EXPECT_FALSE(fs::exists(sandbox.beside("home"))) << "nothing made in the home folder";
      EXPECT_FALSE(fs::exists(sandbox.beside("data")));
    } else {
      EXPECT_EQ(entries(sandbox.dir()), here) << "nothing else written where it started";
    }
    EXPECT_EQ(entries(folder), played);
    if (start.gets_picture) {
      EXPECT_EQ(headless::read_file(folder / "qx2.pi"), splash);
    }
  }
}

// The window's own folder gets the installed picture, which then plays as one beside the
// game does; a picture of the user's own there, under any case, stays as it is.
TEST(GameFolder, TheCopiedPicturePlaysAsOneInTheCurrentFolderAndAUsersOwnIsKept) {
  const std::string splash = headless::read_file(PEMI2_SPLASH_PI);
  headless::Sandbox here;
  here.write("qx2.pi", splash);
  const auto beside = here.run({"--time=946684800", "--until=400"});

  headless::Sandbox moved;
  const Start window = {"the window", true, {}, {}, {}, "", "", true};
  const headless::RunOptions options = started_as(window, moved);
  moved.run({"--until=2"}, options);
  const fs::path folder = moved.beside("home/.local/share/pemi2");
  ASSERT_EQ(entries(folder), (std::set<std::string>{"qx2.pi"}));
  const auto copied =
      moved.run({"--time=946684800", "--until=400", "--data-dir=" + folder.string()});
  ASSERT_EQ(copied.exit_status, 0) << copied.err;
  EXPECT_EQ(copied.log_text, beside.log_text);

  fs::remove(folder / "qx2.pi");
  std::ofstream(folder / "Qx2.Pi") << "mine";
  moved.run({"--until=2"}, options);
  EXPECT_EQ(entries(folder), (std::set<std::string>{"PEMI2.DAT", "Qx2.Pi"}));
  EXPECT_EQ(headless::read_file(folder / "Qx2.Pi"), "mine");
}

TEST(GameFolder, AFolderThatCannotBeMadeEndsTheRunWithOneLine) {
  struct Case {
    const char* what;
    std::function<void(const headless::Sandbox&)> make;
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {"a file in the way",
       [](const headless::Sandbox& s) { std::ofstream(s.beside("file")) << "not a folder"; },
       {"--data-dir=@/file/pemi2"},
       "file/pemi2: Not a directory"},
      {"a link loop",
       [](const headless::Sandbox& s) { fs::create_symlink(s.beside("loop"), s.beside("loop")); },
       {"--data-dir=@/loop"},
       "loop: Too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    headless::Sandbox sandbox;
    c.make(sandbox);
    std::vector<std::string> args = {"--until=10"};
    for (const std::string& arg : c.args) args.push_back(in_sandbox(sandbox, arg));
    const auto run = sandbox.run(args);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err,
              "pemi2: cannot make the folder " + sandbox.beside("").string() + c.message + "\n");
    EXPECT_EQ(run.log_text, "") << "the game never started";
  }
}

}  // namespace
