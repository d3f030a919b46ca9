// The list of kept replays a player chooses from: the best first, then the recent games in
// the order they were kept, whatever their names' clock says; a file that is no replay is
// told and left out.
#include "replay/replay_shelf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "replay/replay_keeper.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

// A game that showed its results `end` blanks after a run that started at `time`.
host::Replay game(std::uint64_t number, long score, int round, long time, std::uint64_t end) {
  host::Replay replay;
  replay.header.version = "0.1.0";
  replay.header.best = "none";
  replay.header.claims = {number, score, round, end, 0};
  replay.script.time = time;
  replay.script.events = {{end, 0, 0, 0}};
  return replay;
}

void age(const fs::path& path, int hours) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(hours));
}

TEST(ReplayShelf, ListsTheBestThenTheRecentAsKept) {
  const ScratchDirectory folder;
  std::vector<std::string> told;
  host::ReplayKeeper keeper(
      folder.path().string(), [&](const std::string& line) { told.push_back(line); },
      [](const std::string&) {});
  const long day = 86400;
  // The second game is the best; the third's clock is the earliest, yet it was kept last.
  keeper.keep(game(1, 120, 1, 20 * day, 600), false, 20 * day);
  keeper.keep(game(2, 4600, 3, 30 * day, 900), true, 30 * day);
  keeper.keep(game(3, 245, 1, 10 * day, 300), false, 10 * day);
  const fs::path recent = folder.path() / "replays" / "recent";
  age(recent / host::recent_replay_name(20 * day, 1), 3);
  age(recent / host::recent_replay_name(30 * day, 2), 2);
  std::ofstream(recent / "notes.pemi2replay") << "not a replay\n";
  std::ofstream(recent / "notes.txt") << "not listed at all\n";
  ASSERT_EQ(told, std::vector<std::string>{});

  const host::Shelf shelf = host::kept_replays(folder.path().string());
  ASSERT_EQ(shelf.replays.size(), 4u);
  const std::vector<std::pair<bool, long>> order = {
      {true, 4600}, {false, 245}, {false, 4600}, {false, 120}};
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(shelf.replays[i].best, order[i].first) << i;
    EXPECT_EQ(shelf.replays[i].score, order[i].second) << i;
  }
  EXPECT_EQ(shelf.replays[0].path, (folder.path() / "replays" / "best.pemi2replay").string());
  EXPECT_EQ(shelf.replays[0].round, 3);
  ASSERT_EQ(shelf.unreadable.size(), 1u);
  EXPECT_NE(shelf.unreadable[0].find("notes.pemi2replay"), std::string::npos);
}

TEST(ReplayShelf, AnEmptyOrMissingFolderListsNothing) {
  const ScratchDirectory folder;
  const host::Shelf shelf = host::kept_replays((folder.path() / "nowhere").string());
  EXPECT_TRUE(shelf.replays.empty());
  EXPECT_TRUE(shelf.unreadable.empty());
}

TEST(ReplayShelf, TellsWhenAGameWasPlayed) {
  struct Case {
    long time;
    std::uint64_t end;
    const char* band;
  } cases[] = {
      {0, 0, "Replay: 245 in round 1, played 1970-01-01"},
      // 56.42 blanks a second: 4,875 blanks are 86.4 s, past midnight.
      {86400 - 60, 4875, "Replay: 245 in round 1, played 1970-01-02"},
      {1798761599, 0, "Replay: 245 in round 1, played 2026-12-31"},
      {951782400, 0, "Replay: 245 in round 1, played 2000-02-29"},
      {-1, 0, "Replay: 245 in round 1, played 1969-12-31"},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(host::replay_band(game(1, 245, 1, each.time, each.end)), each.band) << each.time;
  }
  const host::ShelvedReplay row{"replays/best.pemi2replay", true, 1798761599, 46730, 5};
  EXPECT_EQ(host::shelf_row(row), "best    2026-12-31  46730 in round 5  replays/best.pemi2replay");
}

}  // namespace
