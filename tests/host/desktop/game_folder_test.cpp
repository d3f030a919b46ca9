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
#include "text/words.h"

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
  // Whole in Japanese: the folder it lacks is named in Japanese too.
  host::use_language(host::Language::japanese);
  EXPECT_FALSE(host::choose_game_folder({"", false, "", ""}, error));
  host::use_language(host::Language::english);
  EXPECT_NE(
      error.find("現在のフォルダーに qx2.pi も PEMI2.DAT もなく、ホームフォルダーもありません"),
      std::string::npos)
      << error;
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
      {"the window from an empty folder", true, {}, {}, {}, "home/.local/share/pemi2", ""},
      {"the window with XDG_DATA_HOME", true, {}, {"XDG_DATA_HOME=@/data"}, {}, "data/pemi2", ""},
      {"the window with a relative XDG_DATA_HOME",
       true,
       {},
       {"XDG_DATA_HOME=data"},
       {},
       "home/.local/share/pemi2",
       ""},
      {"the window beside a best score", true, {"pemi2.dat"}, {"XDG_DATA_HOME=@/data"}, {}, "", ""},
      // A tool's run never touches the player's folder.
      {"headless from an empty folder", false, {}, {}, {}, "", "PEMI2.DAT"},
      {"headless with XDG_DATA_HOME", false, {}, {"XDG_DATA_HOME=@/data"}, {}, "", "PEMI2.DAT"},
      {"headless beside a best score",
       false,
       {"pemi2.dat"},
       {"XDG_DATA_HOME=@/data"},
       {},
       "",
       "pemi2.dat"},
      {"headless beside a title picture", false, {"QX2.PI"}, {}, {}, "", "PEMI2.DAT"},
      {"headless with --data-dir, as it is",
       false,
       {"PEMI2.DAT"},
       {},
       {"--data-dir=@/named/deep"},
       "named/deep",
       "PEMI2.DAT"},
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
    std::set<std::string> played;  // nothing of the installed picture's: it is read in place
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
  }
}

// The window's own folder holds no title picture: the installed one is read where it lies and
// plays as one beside the game does, so an upgraded picture reaches the player; a picture of
// the player's own there, in any case, wins and stays as it is. Each window run plays the
// title unpaced, up to just before the game would wait for the player's click, and its frame
// log is compared with a headless run's beside the same picture; nothing is written into the
// folder.
TEST(GameFolder, TheInstalledPicturePlaysInPlaceAndAUsersOwnWins) {
  const std::vector<std::string> args = {"--time=946684800", "--until=300"};
  struct Case {
    const char* what;
    const char* own_name;  // the player's own picture in the folder; nullptr: none
    std::string own;
  } const cases[] = {
      {"none of the player's: the installed one", nullptr, ""},
      {"the player's own, in mixed case", "Qx2.Pi", "mine, no picture at all"},
      {"the player's own picture", "QX2.PI",
       headless::read_file(fs::path(PEMI2_PI_SAMPLES) / "mg_16c_64x48.pi")},
  };
  const std::string splash = headless::read_file(PEMI2_SPLASH_PI);
  ASSERT_FALSE(splash.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string picture = c.own_name ? c.own : splash;
    ASSERT_FALSE(picture.empty());
    headless::Sandbox beside;
    beside.write("qx2.pi", picture);
    const auto expected = beside.run(args);
    ASSERT_EQ(expected.exit_status, 0) << expected.err;

    headless::Sandbox moved;
    const fs::path folder = moved.beside("home/.local/share/pemi2");
    if (c.own_name) {
      fs::create_directories(folder);
      std::ofstream(folder / c.own_name, std::ios::binary) << c.own;
    }
    headless::RunOptions options = started_as({"the window", true, {}, {}, {}, "", ""}, moved);
    std::vector<std::string> unpaced = args;
    unpaced.insert(unpaced.begin(), "--unpaced-title");
    const auto run = moved.run(unpaced, options);
    ASSERT_FALSE(run.timed_out) << run.err;
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.log_text, expected.log_text);
    std::set<std::string> kept;
    if (c.own_name) kept.insert(c.own_name);
    EXPECT_EQ(entries(folder), kept) << "no copy of the installed picture";
    if (c.own_name) {
      EXPECT_EQ(headless::read_file(folder / c.own_name), c.own);
    }
  }
}

// A replay is checked and watched with the picture its run had. One made with the splash (as
// a run in the player's folder has it, read in place) verifies there though the folder holds
// no copy; one made without any picture is watched without one, though the folder it is
// started from would read the installed one: the watched run's scratch folder holds exactly
// what the replay names.
TEST(GameFolder, AReplayIsCheckedAndWatchedFromThePlayersFolderWithThePictureItsRunHad) {
  const std::string script =
      headless::read_file(fs::path(PEMI2_SOURCE_DIR) / "tests/data/replays/random_4.txt");
  const std::string splash = headless::read_file(PEMI2_SPLASH_PI);
  ASSERT_FALSE(splash.empty());
  struct Case {
    const char* what;
    bool made_with_splash;
    std::vector<std::string> args;
  } const cases[] = {
      {"verified", true, {"--verify=run.pemi2replay"}},
      {"watched", false, {"--watch=run.pemi2replay", "--until=300"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    headless::Sandbox made;
    made.write("run.txt", script);
    if (c.made_with_splash) made.write("qx2.pi", splash);
    ASSERT_EQ(made.run({"--input=run.txt", "--make-replay=run.pemi2replay"}).exit_status, 0);
    const auto title = made.run({"--input=run.txt", "--until=300"});

    headless::Sandbox moved;
    moved.write("run.pemi2replay", made.read("run.pemi2replay"));
    headless::RunOptions options = started_as({"the window", true, {}, {}, {}, "", ""}, moved);
    std::vector<std::string> unpaced = c.args;
    unpaced.insert(unpaced.begin(), "--unpaced-title");
    const auto run = moved.run(unpaced, options);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("\nverified: "), std::string::npos) << run.out;
    if (!c.made_with_splash) {
      EXPECT_EQ(run.log_text, title.log_text);
    }
    EXPECT_EQ(entries(moved.beside("home/.local/share/pemi2")), std::set<std::string>{});
  }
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
