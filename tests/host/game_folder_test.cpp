// The folder the game plays in: the choice alone, then through the program as a user starts it.
#include "game_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

// Each run replays a short game from a script in the folder it is started in and records it
// there; the best score it saves shows where it played.
struct Start {
  const char* what;
  std::vector<std::string> here;         // files in the folder it is started in
  std::vector<std::string> environment;  // "@/" stands for the sandbox
  std::vector<std::string> args;
  std::string folder;  // where it plays, in the sandbox; empty: where it was started
  std::string score;   // the best-score file's name there
  bool gets_picture;   // the installed title picture is copied there
};

std::string in_sandbox(const headless::Sandbox& sandbox, const std::string& text) {
  return text.find("@/") == std::string::npos
             ? text
             : text.substr(0, text.find("@/")) +
                   sandbox.beside(text.substr(text.find("@/") + 2)).string();
}

TEST(GameFolder, TheProgramPlaysInTheFolderItChoosesAndKeepsNamedFilesWhereItStarted) {
  const std::string script =
      headless::read_file(fs::path(PEMI2_SOURCE_DIR) / "tests/data/replays/first_run.txt");
  const std::string splash = headless::read_file(PEMI2_SPLASH_PI);
  const Start starts[] = {
      {"from an empty folder", {}, {}, {}, "home/.local/share/pemi2", "PEMI2.DAT", true},
      {"with XDG_DATA_HOME", {}, {"XDG_DATA_HOME=@/data"}, {}, "data/pemi2", "PEMI2.DAT", true},
      {"with a relative XDG_DATA_HOME",
       {},
       {"XDG_DATA_HOME=data"},
       {},
       "home/.local/share/pemi2",
       "PEMI2.DAT",
       true},
      {"beside a best score", {"pemi2.dat"}, {"XDG_DATA_HOME=@/data"}, {}, "", "pemi2.dat", false},
      {"beside a title picture", {"QX2.PI"}, {}, {}, "", "PEMI2.DAT", false},
      {"with --data-dir, as it is",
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
    headless::RunOptions options;
    options.own_folder = true;
    for (const std::string& variable : start.environment) {
      options.environment.push_back(in_sandbox(sandbox, variable));
    }
    std::vector<std::string> args = {"--input=script.txt", "--record=rec.txt"};
    for (const std::string& arg : start.args) args.push_back(in_sandbox(sandbox, arg));
    // --help (after --data-dir where one is given) tells where such a run plays, and makes
    // nothing.
    const std::string help = sandbox.run({args.back(), "--help"}, options).out;
    const std::string told = help.substr(help.rfind('\n', help.size() - 2) + 1);
    EXPECT_EQ(told, start.folder.empty() ? "Started here, it plays in the current folder.\n"
                                         : "Started here, it plays in " +
                                               sandbox.beside(start.folder).string() + ".\n");
    EXPECT_FALSE(fs::exists(sandbox.beside(start.folder.empty() ? "home" : start.folder)));

    const auto run = sandbox.run(args, options);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_NE(sandbox.read("rec.txt"), "") << "the record lands where the program started";

    const fs::path folder = start.folder.empty() ? sandbox.dir() : sandbox.beside(start.folder);
    std::set<std::string> here = {"script.txt", "rec.txt"};
    for (const std::string& name : start.here) here.insert(name);
    std::set<std::string> played = {start.score};
    if (start.gets_picture) played.insert("qx2.pi");
    if (start.folder.empty()) {
      EXPECT_EQ(run.err, "") << "nothing to say when it plays where it started";
      played.insert(here.begin(), here.end());
      EXPECT_FALSE(fs::exists(sandbox.beside("home"))) << "nothing made in the home folder";
      EXPECT_FALSE(fs::exists(sandbox.beside("data")));
    } else {
      EXPECT_EQ(run.err, "pemi2: playing in " + folder.string() + "\n");
      EXPECT_EQ(entries(sandbox.dir()), here) << "nothing else written where it started";
    }
    EXPECT_EQ(entries(folder), played);
    EXPECT_NE(headless::read_file(folder / start.score), "0.000000")
        << "the best score is kept where it plays";
    if (start.gets_picture) {
      EXPECT_EQ(headless::read_file(folder / "qx2.pi"), splash);
    }
  }
}

TEST(GameFolder, TheCopiedPicturePlaysAsOneInTheCurrentFolderAndAUsersOwnIsKept) {
  const std::string splash = headless::read_file(PEMI2_SPLASH_PI);
  headless::Sandbox here;
  here.write("qx2.pi", splash);
  const auto beside = here.run({"--time=946684800", "--until=400"});

  headless::Sandbox moved;
  headless::RunOptions options;
  options.own_folder = true;
  const auto copied = moved.run({"--time=946684800", "--until=400"}, options);
  ASSERT_EQ(copied.exit_status, 0) << copied.err;
  EXPECT_EQ(copied.log_text, beside.log_text);

  // A picture of the user's own, under any case, stays as it is and no other joins it.
  const fs::path folder = moved.beside("home/.local/share/pemi2");
  fs::remove(folder / "qx2.pi");
  std::ofstream(folder / "Qx2.Pi") << "mine";
  moved.run({"--until=10"}, options);
  EXPECT_EQ(entries(folder), (std::set<std::string>{"PEMI2.DAT", "Qx2.Pi"}));
  EXPECT_EQ(headless::read_file(folder / "Qx2.Pi"), "mine");
}

TEST(GameFolder, AFolderThatCannotBeMadeEndsTheRunWithOneLine) {
  headless::Sandbox sandbox;
  std::ofstream(sandbox.beside("file")) << "not a folder";
  headless::RunOptions options;
  options.own_folder = true;
  options.environment = {"XDG_DATA_HOME=" + sandbox.beside("file").string()};
  const auto run = sandbox.run({"--until=10"}, options);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "pemi2: cannot make the folder " + sandbox.beside("file/pemi2").string() +
                         ": Not a directory\n");
  EXPECT_EQ(run.log_text, "") << "the game never started";
}

}  // namespace
