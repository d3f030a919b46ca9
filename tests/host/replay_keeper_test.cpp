// The kept replays: the best one replaced only by a new best, the last ten games and no
// more, and a folder that takes no file costs one line and nothing else.
#include "replay_keeper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/directory_state.h"
#include "support/headless_run.h"
#include "support/scratch_directory.h"
#include "whole_number.h"

namespace {

namespace fs = std::filesystem;

// The single event falls on the blank that the claims give as the game's end, so the input reaches
// as far as the header says: game 7 has 700 in both places.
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
  // The twelve games lie a day apart, so each recent name has its own date and sorts by it: game 3
  // is dated 1970-01-04 and game 12 1970-01-13.
  for (std::uint64_t n = 1; n <= 12; ++n) {
    // Games 3 and 7 beat the best; games 10 to 12 are the newest, though their names' game
    // numbers sort before game 2's.
    keeper.keep(game(n, static_cast<long>(10 * n)), n == 3 || n == 7, kDay * static_cast<long>(n));
  }
  EXPECT_EQ(told, std::vector<std::string>{});
  const fs::path replays = folder.path() / "replays";
  // Game 12 scores 120 against game 7's 70, yet game 7 stays the best: the keeper goes by the flag
  // it is passed, not by comparing scores. The newline in the searched text pins the whole number.
  EXPECT_NE(headless::read_file(replays / "best.pemi2replay").find("#replay game 7\n"),
            std::string::npos);
  std::vector<std::string> expected;
  // Twelve kept less the limit of ten leaves games 3 to 12; the two oldest are gone.
  for (std::uint64_t n = 3; n <= 12; ++n) {
    expected.push_back(host::recent_replay_name(kDay * static_cast<long>(n), n));
  }
  EXPECT_EQ(entries(replays / "recent"), expected);
  EXPECT_EQ(host::recent_replay_name(0, 2), "19700101-000000-game-2.pemi2replay");
  EXPECT_EQ(host::recent_replay_name(951827696, 1), "20000229-123456-game-1.pemi2replay");
  EXPECT_EQ(host::recent_replay_name(1798761599, 9), "20261231-235959-game-9.pemi2replay");
  // One second before 1970 must round down to the previous day, giving 23:59:59, not toward zero.
  EXPECT_EQ(host::recent_replay_name(-1, 3), "19691231-235959-game-3.pemi2replay");
  EXPECT_EQ(host::recent_replay_name(host::latest_calendar_time(), 4),
            "99991231-235959-game-4.pemi2replay");
  EXPECT_EQ(host::recent_replay_name(host::earliest_calendar_time(), 5),
            "00010101-000000-game-5.pemi2replay");
  // Twelve recent files and two writes of the best one, for games 3 and 7, make 14.
  EXPECT_EQ(saved.size(), 14u) << "each file kept is told";
}

TEST(ReplayKeeper, AFolderThatTakesNoReplayIsOneLine) {
  const ScratchDirectory folder;
  // A plain file holding the folder's name makes creating the folder fail.
  std::ofstream(folder.path() / "replays") << "a file where the folder would be";
  std::vector<std::string> told;
  host::ReplayKeeper keeper(folder.path().string(),
                            [&](const std::string& line) { told.push_back(line); });
  // Passed as a new best, the game is due in two places, yet the failure is told once.
  keeper.keep(game(1, 5), true, 0);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].rfind("cannot keep the game's replay: cannot make ", 0), 0u) << told[0];
  EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"replays"});
}

}  // namespace
