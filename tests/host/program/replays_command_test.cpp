// `pemi2 --replays`, as a player runs it: the replays kept in the game's folder, made by real
// headless games, a row each (the best, then the recent ones newest first); the files that
// are no replay on standard error; nothing of a path's control bytes on the terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "support/headless_run.h"

namespace {

namespace fs = std::filesystem;

// The replay of a recorded run's last game, made headless in its own sandbox.
std::string replay_of(const char* script) {
  headless::Sandbox maker;
  maker.write("run.txt", headless::read_file(fs::path(PEMI2_SOURCE_DIR) / "tests" / "data" /
                                             "replays" / script));
  const auto made = maker.run({"--input=run.txt", "--make-replay=run.pemi2replay"});
  EXPECT_EQ(made.exit_status, 0) << made.err;
  return maker.read("run.pemi2replay");
}

void put(const fs::path& path, const std::string& text, int hours_ago) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(hours_ago));
}

bool has_control_bytes(const std::string& text) {
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F) return true;
  }
  return false;
}

struct ListCase {
  const char* name;
  std::string folder;  // under the sandbox's game folder, given as --data-dir; empty: it
  // Fills `replays` (the folder's replays/) and gives the rows expected, `{}` for its path.
  std::function<std::string(const fs::path& replays)> fill;
  std::string unreadable;  // what standard error names, one line; empty: nothing
};

void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }

class ReplaysCommand : public testing::TestWithParam<ListCase> {};

TEST_P(ReplaysCommand, ListsTheKeptReplays) {
  const ListCase& c = GetParam();
  headless::Sandbox sandbox;
  const fs::path folder = c.folder.empty() ? sandbox.dir() : sandbox.dir() / c.folder;
  fs::create_directories(folder);
  const std::string rows = c.fill(folder / "replays");
  std::vector<std::string> args = {"--replays"};
  if (!c.folder.empty()) args.push_back("--data-dir=" + folder.string());
  const headless::Result listed = sandbox.run(args);
  EXPECT_EQ(listed.exit_status, 0) << listed.err;
  std::string expected = rows;
  for (std::size_t at; (at = expected.find("{}")) != std::string::npos;) {
    expected.replace(at, 2, (folder / "replays").string());
  }
  if (!c.folder.empty() && has_control_bytes(c.folder)) {
    EXPECT_FALSE(has_control_bytes(listed.out)) << listed.out;
    EXPECT_NE(listed.out.find("\\x1B"), std::string::npos) << listed.out;
  } else {
    EXPECT_EQ(listed.out, expected);
  }
  EXPECT_FALSE(has_control_bytes(listed.err)) << listed.err;
  if (c.unreadable.empty()) {
    EXPECT_EQ(listed.err, "");
  } else {
    EXPECT_EQ(std::count(listed.err.begin(), listed.err.end(), '\n'), 1) << listed.err;
    EXPECT_NE(listed.err.find(c.unreadable), std::string::npos) << listed.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Replays, ReplaysCommand,
    testing::Values(
        ListCase{"NoneKeptYet", "",
                 [](const fs::path&) { return std::string("No replays kept yet in {}.\n"); }, ""},
        ListCase{"TheBestThenTheRecentNewestFirst", "",
                 [](const fs::path& replays) {
                   const std::string short_game = replay_of("random_1.txt");
                   const std::string fourth_game = replay_of("random_2.txt");
                   put(replays / "best.pemi2replay", fourth_game, 1);
                   // Kept in this order, whatever their names say.
                   put(replays / "recent" / "20270101-000000-game-1.pemi2replay", fourth_game, 2);
                   put(replays / "recent" / "19990101-000000-game-1.pemi2replay", short_game, 1);
                   return std::string(
                       "best    2000-01-01  99 in round 1  {}/best.pemi2replay\n"
                       "recent  2000-01-01  2 in round 1  {}/recent/"
                       "19990101-000000-game-1.pemi2replay\n"
                       "recent  2000-01-01  99 in round 1  {}/recent/"
                       "20270101-000000-game-1.pemi2replay\n");
                 },
                 ""},
        ListCase{"AFileThatIsNoReplayOnStandardError", "",
                 [](const fs::path& replays) {
                   put(replays / "recent" / "a-game.pemi2replay", replay_of("random_1.txt"), 1);
                   put(replays / "recent" / "cut\x1B[2J.pemi2replay", "#replay format 1\n", 1);
                   return std::string(
                       "recent  2000-01-01  2 in round 1  {}/recent/"
                       "a-game.pemi2replay\n");
                 },
                 "cut\\x1B[2J.pemi2replay"},
        ListCase{"ControlBytesInTheFolderStayOffTheTerminal", "games\x1B]0;owned\x07",
                 [](const fs::path& replays) {
                   put(replays / "best.pemi2replay", replay_of("random_1.txt"), 1);
                   return std::string();
                 },
                 ""}),
    [](const testing::TestParamInfo<ListCase>& row) { return std::string(row.param.name); });

// Started as from a menu, it lists the folder a window run keeps its replays in, the
// player's own, not the folder it was started in.
TEST(ReplaysCommandFolder, ThePlayersOwnFolderAsTheWindowKeepsIt) {
  headless::Sandbox sandbox;
  const fs::path own = sandbox.beside("home") / ".local" / "share" / "pemi2" / "replays";
  put(own / "best.pemi2replay", replay_of("random_1.txt"), 1);
  put(sandbox.dir() / "replays" / "best.pemi2replay", replay_of("random_2.txt"), 1);
  headless::RunOptions as_from_a_menu;
  as_from_a_menu.window = true;
  as_from_a_menu.own_folder = true;
  const headless::Result listed = sandbox.run({"--replays"}, as_from_a_menu);
  EXPECT_EQ(listed.exit_status, 0) << listed.err;
  EXPECT_EQ(listed.out,
            "best    2000-01-01  2 in round 1  " + (own / "best.pemi2replay").string() + "\n");
}

TEST(ReplaysCommandUsage, TakesNoValue) {
  headless::Sandbox sandbox;
  const headless::Result refused = sandbox.run({"--replays=all"});
  EXPECT_EQ(refused.exit_status, 2);
  EXPECT_EQ(refused.err, "pemi2: option --replays takes no value (see --help)\n");
}

}  // namespace
