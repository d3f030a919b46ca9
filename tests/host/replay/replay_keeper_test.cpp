// The kept replays: the best one replaced only by a new best, the last ten games and no
// more, and a folder that takes no file costs one line and nothing else.
#include "replay/replay_keeper.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "replay/best_score_file.h"
#include "support/directory_state.h"
#include "support/headless_run.h"
#include "support/scratch_directory.h"
#include "text/whole_number.h"

namespace {

namespace fs = std::filesystem;

host::Replay game(std::uint64_t number, long score) {
  host::Replay replay;
  replay.header.version = "0.1.0";
  replay.header.best = "none";
  replay.header.claims = {number, score, 1, 100 * number, 0};
  replay.script.time = 0;
  replay.script.events = {{100 * number, 0, 0, 0}};
  return replay;
}

TEST(ReplayKeeper, KeepsTheBestAndTheLastTenGames) {
  const ScratchDirectory folder;
  std::vector<std::string> told, saved;
  host::ReplayKeeper keeper(
      folder.path().string(), [&](const std::string& line) { told.push_back(line); },
      [&](const std::string& path) { saved.push_back(path); });
  const long kDay = 86400;
  for (std::uint64_t n = 1; n <= 12; ++n) {
    // Games 3 and 7 beat the best; games 10 to 12 are the newest, though their names' game
    // numbers sort before game 2's.
    keeper.keep(game(n, static_cast<long>(10 * n)), n == 3 || n == 7, kDay * static_cast<long>(n));
  }
  EXPECT_EQ(told, std::vector<std::string>{});
  const fs::path replays = folder.path() / "replays";
  EXPECT_NE(headless::read_file(replays / "best.pemi2replay").find("#replay game 7\n"),
            std::string::npos);
  std::vector<std::string> expected;
  for (std::uint64_t n = 3; n <= 12; ++n) {
    expected.push_back(host::recent_replay_name(kDay * static_cast<long>(n), n));
  }
  EXPECT_EQ(entries(replays / "recent"), expected);
  EXPECT_EQ(host::recent_replay_name(0, 2), "19700101-000000-game-2.pemi2replay");
  EXPECT_EQ(host::recent_replay_name(951827696, 1), "20000229-123456-game-1.pemi2replay");
  EXPECT_EQ(host::recent_replay_name(1798761599, 9), "20261231-235959-game-9.pemi2replay");
  EXPECT_EQ(host::recent_replay_name(-1, 3), "19691231-235959-game-3.pemi2replay");
  EXPECT_EQ(host::recent_replay_name(host::latest_calendar_time(), 4),
            "99991231-235959-game-4.pemi2replay");
  EXPECT_EQ(host::recent_replay_name(host::earliest_calendar_time(), 5),
            "00010101-000000-game-5.pemi2replay");
  EXPECT_EQ(saved.size(), 14u) << "each file kept is told";
}

// What recent/ may hold besides: files of the keeper's own name, kept at times that their
// names (from the emulated clock) do not tell, and the player's own files.
struct RecentFolder {
  ScratchDirectory folder;
  fs::path recent = folder.path() / "replays" / "recent";
  std::vector<std::string> told;
  host::ReplayKeeper keeper{folder.path().string(),
                            [this](const std::string& line) { told.push_back(line); },
                            [](const std::string&) {}};
  RecentFolder() { fs::create_directories(recent); }
  // A file at `recent`/`name`, written `age` hours before now.
  void put(const std::string& name, int age) const {
    std::ofstream(recent / name) << "kept earlier";
    fs::last_write_time(recent / name, fs::file_time_type::clock::now() - std::chrono::hours(age));
  }
};

TEST(ReplayKeeper, KeepsTheTenKeptLastWhateverTheirNamesSay) {
  RecentFolder r;
  std::vector<std::string> expected;
  for (int n = 1; n <= 10; ++n) {
    const std::string name =
        "20990101-0000" + std::to_string(10 + n) + "-game-" + std::to_string(n) + ".pemi2replay";
    r.put(name, 20 - n);  // the first kept is the oldest
    if (n > 1) expected.push_back(name);
  }
  r.keeper.keep(game(1, 5), false, 0);
  expected.push_back("19700101-000000-game-1.pemi2replay");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries(r.recent), expected) << "the new game's replay stays, the oldest kept goes";
  EXPECT_EQ(r.told, std::vector<std::string>{});
}

TEST(ReplayKeeper, DropsOnlyTheReplaysItKept) {
  RecentFolder r;
  const fs::path elsewhere = r.folder.path() / "elsewhere.pemi2replay";
  std::ofstream(elsewhere) << "another folder's";
  const std::vector<std::string> foreign = {"alice.pemi2replay",
                                            "notes.txt",
                                            "2000010-000000-game-1.pemi2replay",
                                            "20000101-000000-game-x.pemi2replay",
                                            "20000101-000000-game-1.pemi2replay",   // a link
                                            "20000101-000001-game-1.pemi2replay"};  // a folder
  for (std::size_t i = 0; i < 4; ++i) r.put(foreign[i], 100);
  fs::create_symlink(elsewhere, r.recent / foreign[4]);
  fs::create_directory(r.recent / foreign[5]);
  for (std::uint64_t n = 1; n <= 12; ++n)
    r.keeper.keep(game(n, 5), false, 86400L * static_cast<long>(n));
  auto names = entries(r.recent);
  for (const std::string& name : foreign) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name << " stays";
  }
  EXPECT_EQ(names.size(), foreign.size() + host::kRecentReplays);
  EXPECT_EQ(headless::read_file(elsewhere), "another folder's");
}

// recent/ as a link to a folder of other replays: keeping there would prune that folder.
TEST(ReplayKeeper, KeepsNothingThroughALinkedRecentFolder) {
  RecentFolder r;
  const fs::path others = r.folder.path() / "others";
  fs::create_directory(others);
  for (int n = 0; n < 12; ++n) {
    std::ofstream(others / ("2000010" + std::to_string(n % 10) + "-000000-game-1.pemi2replay"))
        << n;
  }
  std::ofstream(others / "alice.pemi2replay") << "alice's";
  const auto before = entries(others);
  fs::remove(r.recent);
  fs::create_symlink(others, r.recent);
  r.keeper.keep(game(1, 5), true, 0);
  EXPECT_EQ(entries(others), before);
  ASSERT_EQ(r.told.size(), 1u);
  EXPECT_EQ(r.told[0], "cannot keep the game's replay in " + r.recent.string() +
                           ": it is a link or no folder, and only a folder of the game's own is "
                           "pruned");
  EXPECT_TRUE(fs::exists(r.folder.path() / "replays" / "best.pemi2replay")) << "the best is kept";
}

// A save killed midway leaves "<name>.new-XXXXXX"; each game's name is new, so the keeper
// clears what is its own: regular, of its names, and held by no live save.
TEST(ReplayKeeper, ClearsWhatItsKilledSavesLeft) {
  RecentFolder r;
  const std::string left = "20000101-000000-game-1.pemi2replay.new-Ab3dE9";
  const std::vector<std::string> stay = {"alice.pemi2replay.new-Ab3dE9",
                                         "20000101-000000-game-2.pemi2replay.new-held00",
                                         "20000101-000000-game-3.pemi2replay.new-folder"};
  r.put(left, 1);
  r.put(stay[0], 1);
  r.put(stay[1], 1);
  fs::create_directory(r.recent / stay[2]);
  const int held = open((r.recent / stay[1]).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);  // a save that is still writing holds its lock
  r.keeper.keep(game(4, 5), false, 86400);
  close(held);
  auto expected = stay;
  expected.push_back(host::recent_replay_name(86400, 4));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries(r.recent), expected);
}

// A game that ends past the longest replay makes one that no check would read: none is kept.
TEST(ReplayKeeper, KeepsNoReplayPastTheLongest) {
  RecentFolder r;
  host::Replay endless = game(1, 5);
  endless.header.claims.end = host::kLongestReplayBlanks + 1;
  endless.script.events = {{host::kLongestReplayBlanks + 1, 0, 0, 0}};
  r.keeper.keep(endless, true, 0);
  EXPECT_EQ(r.told,
            std::vector<std::string>{"the game's replay is not kept: its game ends at blank "
                                     "8388609, past the longest replay, 8388608 blanks"});
  EXPECT_EQ(entries(r.recent), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(r.folder.path() / "replays" / "best.pemi2replay"));
}

TEST(ReplayKeeper, AFolderThatTakesNoReplayIsOneLine) {
  const ScratchDirectory folder;
  std::ofstream(folder.path() / "replays") << "a file where the folder would be";
  std::vector<std::string> told;
  host::ReplayKeeper keeper(folder.path().string(),
                            [&](const std::string& line) { told.push_back(line); });
  keeper.keep(game(1, 5), true, 0);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].rfind("cannot keep the game's replay: cannot make ", 0), 0u) << told[0];
  EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"replays"});
}

// Two games sharing the best score file, each kept by a process of its own as a window keeps
// it, the lower one last: its results said it got the high score when it saved, but by the
// time its keeping runs the file may hold a better one, or the kept best may claim one.
struct SharedBest {
  std::string file;   // PEMI2.DAT when the games are kept
  long first;         // the game kept first as the best, 0 for none
  long last;          // the game kept last, whose results say it got the high score
  std::string shows;  // the score best.pemi2replay claims at the end, "" for none
};

// Keeps `score`'s game in a child process in the current folder; its exit status.
int keep_in_a_process_of_its_own(long score) {
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(20);  // a keeping that hangs ends the child, and the test fails
    host::ReplayKeeper keeper(
        ".", [](const std::string&) {}, [](const std::string&) {}, host::best_file_holds);
    keeper.keep(game(1, score), true, score);
    _exit(0);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class ReplayKeeperSharedBest : public testing::TestWithParam<SharedBest> {};

TEST_P(ReplayKeeperSharedBest, ALowerGameKeptLastNeverReplacesTheBest) {
  const ScratchDirectory folder;
  std::ofstream(folder.path() / "PEMI2.DAT") << GetParam().file;
  if (GetParam().first) {
    ASSERT_EQ(keep_in_a_process_of_its_own(GetParam().first), 0);
  }
  ASSERT_EQ(keep_in_a_process_of_its_own(GetParam().last), 0);
  const fs::path best = folder.path() / "replays" / "best.pemi2replay";
  if (GetParam().shows.empty()) {
    EXPECT_FALSE(fs::exists(best));
  } else {
    EXPECT_NE(headless::read_file(best).find("#replay score " + GetParam().shows + "\n"),
              std::string::npos)
        << headless::read_file(best);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Games, ReplayKeeperSharedBest,
    testing::Values(
        // The 92 game saved and was kept while the 46 game's keeping was held up.
        SharedBest{"92.000000\n", 92, 46, "92"},
        // The 92 game saved, but its replay could not be kept: the 46 game is not the best.
        SharedBest{"92.000000\n", 0, 46, ""},
        // The file holds 46 again (the player's edit), yet the kept best claims more.
        SharedBest{"46.000000\n", 92, 46, "92"}, SharedBest{"46.000000\n", 0, 46, "46"},
        SharedBest{"92.000000\n", 46, 92, "92"}));

}  // namespace
