// The best-score file when the disk is not on the game's side: a directory that cannot be
// written, a full disk, a directory in the file's place, and a process killed while it saves.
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
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game.h"
#include "machine.h"
#include "pc98.h"
#include "support/directory_state.h"
#include "support/headless_run.h"
#include "support/private_mount.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using headless::Result;
using headless::Sandbox;

const std::string kTime = "--time=946684800";
const std::string kCantSave = std::string(30, ' ') + "Can't save HIGH SCORE !!";

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first game's score is above 0.5, so every case below tries to save a new best.
TEST(ScoreFileFaults, ASaveThatCannotBeMadeKeepsTheOldFileAndSaysSo) {
  enum class Disk { kReadOnly, kFull };
  for (const Disk disk : {Disk::kReadOnly, Disk::kFull}) {
    SCOPED_TRACE(disk == Disk::kReadOnly ? "read-only" : "full");
    Sandbox sandbox;
    PrivateMount mount(sandbox.dir(), 64 * 1024);
    if (!mount.available()) GTEST_SKIP() << "no tmpfs for this test: " << mount.why_not();
    sandbox.write("PEMI2.DAT", "0.5");
    if (disk == Disk::kReadOnly) {
      ASSERT_TRUE(mount.make_read_only());
    } else {
      fill_up(sandbox.dir());
    }
    const auto before = entries(sandbox.dir());

    const Result r = sandbox.run({kTime});
    ASSERT_EQ(r.ending.why, "idle") << r.err;
    const auto text = r.final_text();
    EXPECT_EQ(text[12], std::string(31, ' ') + "You got HIGH SCORE !!");
    EXPECT_EQ(text[23], kCantSave);
    EXPECT_EQ(sandbox.read("PEMI2.DAT"), "0.5");
    EXPECT_EQ(entries(sandbox.dir()), before) << "no temporary file is left behind";
  }
}

// The directory goes away between the start and the save: the save fails and says so.
TEST(ScoreFileFaults, AWorkingDirectoryRemovedDuringPlayCannotTakeTheSave) {
  ScratchDirectory scratch;
  pc98::reset_machine();
  const fs::path gone = scratch.path() / "gone";
  fs::create_directory(gone);
  fs::current_path(gone);
  std::ofstream("PEMI2.DAT") << "0.5";
  load_high_score();
  ASSERT_EQ(high_score, 0.5);
  fs::remove_all(gone);
  score = 10.0;
  show_results();
  fs::current_path(scratch.path());
  std::string row23;
  for (int c = 30; c < 54; ++c) row23 += static_cast<char>(pc98::machine().text.at(23, c).code);
  EXPECT_EQ(row23, "Can't save HIGH SCORE !!");
  EXPECT_EQ(high_score, 0.5) << "the best score stays the old one";
}

// Neither readable nor creatable: the message, then the ordinary end, before any game.
TEST(ScoreFileFaults, AFileThatCanBeNeitherReadNorCreatedEndsTheProgram) {
  enum class Fault { kReadOnlyWithoutFile, kDirectoryInItsPlace };
  for (const Fault fault : {Fault::kDirectoryInItsPlace, Fault::kReadOnlyWithoutFile}) {
    SCOPED_TRACE(fault == Fault::kReadOnlyWithoutFile ? "read-only" : "directory");
    Sandbox sandbox;
    std::optional<PrivateMount> mount;
    if (fault == Fault::kReadOnlyWithoutFile) {
      mount.emplace(sandbox.dir(), 64 * 1024);
      if (!mount->available()) GTEST_SKIP() << "no tmpfs for this test: " << mount->why_not();
      ASSERT_TRUE(mount->make_read_only());
    } else {
      fs::create_directory(sandbox.dir() / "pemi2.dat");
    }
    const Result r = sandbox.run({kTime});
    EXPECT_EQ(r.exit_status, 0);
    ASSERT_EQ(r.ending.why, "exit") << r.err;
    EXPECT_EQ(r.ending.v, 336) << "right after the splash";
    EXPECT_EQ(r.final_text()[1], "Thanks to playing!") << r.out;
    if (fault == Fault::kDirectoryInItsPlace) {
      EXPECT_TRUE(fs::is_directory(sandbox.dir() / "pemi2.dat"));
    }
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
    const std::string text = slurp("PEMI2.DAT");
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
