// The best-score file when the disk is not on the game's side: a save that cannot be made, a
// file that can be neither read nor created, and a process killed while it saves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dos/dos_services.h"
#include "game.h"
#include "machine/machine.h"
#include "support/directory_state.h"
#include "support/headless_run.h"
#include "support/machine_reset.h"
#include "support/private_mount.h"
#include "support/scratch_directory.h"
#include "support/screen_text.h"

namespace {

namespace fs = std::filesystem;
using headless::Result;
using headless::Sandbox;

const std::string kTime = "--time=946684800";
const std::string kCantSave = std::string(30, ' ') + "Can't save HIGH SCORE !!";

std::string at_column(int column, const std::string& text) {
  return std::string(column, ' ') + text;
}

// What stands in a directory: each name with its content ("<dir>" for a directory); nothing
// for a directory that is gone.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> names;
  std::error_code missing;
  for (const auto& entry : fs::directory_iterator(dir, missing)) {
    names[entry.path().filename().string()] =
        entry.is_directory() ? "<dir>" : headless::read_file(entry.path());
  }
  return names;
}

// A game over that tried to save a new best, seen from outside.
struct SaveOutcome {
  std::string skipped;            // why the case could not be made here
  std::vector<std::string> text;  // the text screen, 25 rows
  bool disk_unchanged = false;    // the game's directory holds what it held before the save
  std::optional<double> best;     // the best score afterwards, where the case can see it
};

// A whole run whose first game (score above 0.5) beats the old best of 0.5; `fault` breaks
// the disk before the run.
SaveOutcome run_with_a_failing_save(bool needs_mount,
                                    const std::function<bool(Sandbox&, PrivateMount*)>& fault,
                                    bool unprivileged = false) {
  SaveOutcome outcome;
  Sandbox sandbox;
  std::optional<PrivateMount> mount;
  if (needs_mount) {
    mount.emplace(sandbox.dir(), 64 * 1024);
    if (!mount->available()) return {"no tmpfs for this test: " + mount->why_not(), {}, {}, {}};
  }
  sandbox.write("PEMI2.DAT", "0.5");
  if (!fault(sandbox, mount ? &*mount : nullptr))
    return {"the fault could not be made", {}, {}, {}};
  const auto before = snapshot(sandbox.dir());
  headless::RunOptions options;
  options.unprivileged = unprivileged;
  const Result r = sandbox.run({kTime}, options);
  EXPECT_EQ(r.ending.why, "idle") << r.err;
  outcome.text = r.final_text();
  outcome.disk_unchanged = snapshot(sandbox.dir()) == before;
  return outcome;
}

// The results in this process, after `fault` has broken the disk under a best of `old_best`.
SaveOutcome show_results_with_a_failing_save(double old_best,
                                             const std::function<void(const fs::path&)>& fault) {
  ScratchDirectory scratch;
  pc98::reset_machine();
  const fs::path game = scratch.path() / "game";
  fs::create_directory(game);
  fs::current_path(game);
  std::ofstream("PEMI2.DAT") << old_best;
  load_high_score();
  EXPECT_EQ(high_score, old_best);
  fault(game);
  const auto before = snapshot(game);
  score = old_best + 1000.0;
  show_results();
  SaveOutcome outcome;
  outcome.disk_unchanged = snapshot(game) == before;
  fs::current_path(scratch.path());
  for (int row = 0; row < pc98::TextScreen::kRows; ++row) {
    outcome.text.push_back(row_text(pc98::machine().text, row));
  }
  outcome.best = high_score;
  return outcome;
}

TEST(ScoreFileFaults, ASaveThatCannotBeMadeKeepsTheOldFileAndBestAndSaysSo) {
  struct Case {
    const char* what;
    double old_best;
    std::function<SaveOutcome()> game_over;
  };
  const Case cases[] = {
      {"read-only disk", 0.5,
       [] {
         return run_with_a_failing_save(
             true, [](Sandbox&, PrivateMount* mount) { return mount->make_read_only(); });
       }},
      {"full disk", 0.5,
       [] {
         return run_with_a_failing_save(true, [](Sandbox& sandbox, PrivateMount*) {
           fill_up(sandbox.dir());
           return true;
         });
       }},
      {"a directory its user may not write", 0.5,
       [] {
         return run_with_a_failing_save(
             false,
             [](Sandbox& sandbox, PrivateMount*) {
               fs::permissions(sandbox.dir(), fs::perms::owner_read | fs::perms::owner_exec |
                                                  fs::perms::group_read | fs::perms::group_exec |
                                                  fs::perms::others_read | fs::perms::others_exec);
               return true;
             },
             true);
       }},
      // A directory where the file should be: it cannot be replaced.
      {"a directory in the file's place", 3000.0,
       [] {
         return show_results_with_a_failing_save(3000.0, [](const fs::path& dir) {
           fs::remove(dir / "PEMI2.DAT");
           fs::create_directory(dir / "PEMI2.DAT");
         });
       }},
      {"the working directory removed during play", 0.5,
       [] {
         return show_results_with_a_failing_save(0.5,
                                                 [](const fs::path& dir) { fs::remove_all(dir); });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SaveOutcome o = c.game_over();
    if (!o.skipped.empty()) {
      std::printf("[  SKIPPED ] %s: %s\n", c.what, o.skipped.c_str());
      continue;
    }
    ASSERT_EQ(o.text.size(), 25u);
    EXPECT_EQ(o.text[8], at_column(33, "----GAME OVER----"));
    EXPECT_EQ(o.text[10].rfind(at_column(31, "Your Score is "), 0), 0u) << o.text[10];
    EXPECT_EQ(o.text[12], at_column(31, "You got HIGH SCORE !!"));
    EXPECT_EQ(o.text[15], at_column(29, "[LEFT Click].... Once more"));
    EXPECT_EQ(o.text[16], at_column(29, "[RIGHT Click]... Game End"));
    EXPECT_EQ(o.text[23], kCantSave);
    EXPECT_TRUE(o.disk_unchanged) << "the old file stays, and no temporary file is left";
    if (o.best) {
      EXPECT_EQ(*o.best, c.old_best) << "the best score stays the old one";
    }
  }
}

// Neither readable nor creatable: the message, then the ordinary end right after the splash,
// before any game.
TEST(ScoreFileFaults, AFileThatCanBeNeitherReadNorCreatedEndsTheProgram) {
  struct Case {
    const char* what;
    bool needs_mount;
    std::function<bool(Sandbox&, PrivateMount*, headless::RunOptions&)> fault;
  };
  const Case cases[] = {
      {"read-only disk without the file", true,
       [](Sandbox&, PrivateMount* mount, headless::RunOptions&) {
         return mount->make_read_only();
       }},
      {"a directory in its place", false,
       [](Sandbox& sandbox, PrivateMount*, headless::RunOptions&) {
         return fs::create_directory(sandbox.dir() / "pemi2.dat");
       }},
      {"a link to a place that does not exist", false,
       [](Sandbox& sandbox, PrivateMount*, headless::RunOptions&) {
         fs::create_symlink("missing/PEMI2.DAT", sandbox.dir() / "PEMI2.DAT");
         return true;
       }},
      {"the working directory removed before the start", false,
       [](Sandbox&, PrivateMount*, headless::RunOptions& options) {
         options.remove_working_directory = true;
         return true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox sandbox;
    std::optional<PrivateMount> mount;
    if (c.needs_mount) {
      mount.emplace(sandbox.dir(), 64 * 1024);
      if (!mount->available()) {
        std::printf("[  SKIPPED ] %s: no tmpfs for this test: %s\n", c.what,
                    mount->why_not().c_str());
        continue;
      }
    }
    headless::RunOptions options;
    ASSERT_TRUE(c.fault(sandbox, mount ? &*mount : nullptr, options));
    const auto before = snapshot(sandbox.dir());
    const Result r = sandbox.run({kTime}, options);
    EXPECT_EQ(r.exit_status, 0);
    ASSERT_EQ(r.ending.why, "exit") << r.err;
    EXPECT_EQ(r.ending.v, 336) << "right after the splash";
    const auto text = r.final_text();
    EXPECT_EQ(text[0], headless::kTitleLine) << r.out;
    EXPECT_EQ(text[1], "Thanks to playing!") << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4) << r.out;
    EXPECT_EQ(snapshot(sandbox.dir()), before) << "nothing is made or changed";
  }
}

// A process that saves best scores 1, 2, 3, ... as fast as it can, killed at a random moment
// after its first save, a few hundred times over: the file always holds one whole score, a
// later one than before the kill, and what the kills leave beside it never piles up.
TEST(ScoreFileFaults, KilledWhileSavingLeavesTheOldOrTheNewFileWhole) {
  ScratchDirectory scratch;
  constexpr int kKills = 300;
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> delay_us(0, 3000);
  long last_seen = 0;
  int interrupted = 0;
  for (int kill_no = 0; kill_no < kKills; ++kill_no) {
    int first_save[2];
    ASSERT_EQ(pipe(first_save), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(first_save[0]);
      pc98::reset_machine();
      for (long value = last_seen + 1;; ++value) {
        score = static_cast<double>(value);
        high_score = 0.0;
        show_results();
        if (high_score != score) _exit(1);  // the save failed
        if (value == last_seen + 1 && write(first_save[1], "s", 1) != 1) _exit(1);
      }
    }
    close(first_save[1]);
    char byte = 0;
    const bool saved_once = read(first_save[0], &byte, 1) == 1;
    close(first_save[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(saved_once && WIFSIGNALED(status)) << "the saving process stopped by itself";

    std::size_t files = 0, temps = 0;
    for (const std::string& name : entries(".")) {
      if (name == "PEMI2.DAT") ++files;
      if (name.rfind("PEMI2.DAT.new-", 0) == 0 && name.size() == 20) ++temps;
    }
    ASSERT_EQ(entries(".").size(), files + temps) << "nothing else beside the file";
    ASSERT_LE(temps, 1u) << "at most the one save that was cut off, after kill " << kill_no;
    if (temps == 1) ++interrupted;
    ASSERT_EQ(files, 1u) << "the file went missing after kill " << kill_no;
    const std::string text = headless::read_file("PEMI2.DAT");
    char expected[32];
    const long value = std::atol(text.c_str());
    std::snprintf(expected, sizeof expected, "%ld.000000", value);
    ASSERT_EQ(text, expected) << "after kill " << kill_no;
    ASSERT_GT(value, last_seen) << "an older score came back";
    last_seen = value;
  }
  EXPECT_GT(interrupted, 0) << "no kill ever came in the middle of a save";
  // The next save clears what the last kill left.
  ASSERT_TRUE(dos_replace_file("PEMI2.DAT", "1.000000", 8));
  EXPECT_EQ(entries("."), std::vector<std::string>{"PEMI2.DAT"});
}

}  // namespace
