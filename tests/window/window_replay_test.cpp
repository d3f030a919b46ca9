// A game played in the window leaves its replay without being asked: the best one beside the
// best score and the game among the recent ones; the replay verifies headless.
#include <signal.h>

#include <cstring>
#include <filesystem>

#include "support/directory_state.h"
#include "support/window_fixture.h"

namespace {

namespace fs = std::filesystem;

// One of the recorded runs made into a replay headless, as run.pemi2replay in `maker`.
headless::Result make_replay(headless::Sandbox& maker, const char* script) {
  maker.write("run.txt", headless::read_file(fs::path(PEMI2_SOURCE_DIR) / "tests" / "data" /
                                             "replays" / script));
  return maker.run({"--input=run.txt", "--make-replay=run.pemi2replay"});
}

TEST_F(WindowTest, AGameWithANewBestLeavesItsReplayWhichVerifies) {
  sandbox_.write("PEMI2.DAT", "0\n");  // any score is a new best
  auto run = start({"--scale=1"});
  ASSERT_GE(run->wait_for_text("Score "), 0) << shown(*run);
  const long long results = game_over(*run);
  ASSERT_GE(results, 0) << shown(*run);
  display_->close_window(run->window());
  EXPECT_EQ(run->wait_exit(), 0);

  const fs::path replays = sandbox_.dir() / "replays";
  const std::string best = sandbox_.read("replays/best.pemi2replay");
  ASSERT_FALSE(best.empty()) << run->standard_error();
  EXPECT_NE(best.find("\n#replay best 0\n"), std::string::npos);
  EXPECT_NE(best.find("\n#replay end " + std::to_string(results) + "\n"), std::string::npos)
      << best.substr(0, 300);
  std::vector<fs::path> recent;
  for (const auto& entry : fs::directory_iterator(replays / "recent")) recent.push_back(entry);
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(headless::read_file(recent[0]), best);

  // Verified where the best score is now the game's own.
  const auto checked = sandbox_.run({"--verify=replays/best.pemi2replay"});
  EXPECT_EQ(checked.exit_status, 0) << checked.out << checked.err;
  EXPECT_NE(checked.out.find("\nverified: "), std::string::npos) << checked.out;
}

// A window run driven by a script keeps replays that hold the script's input, so each kept
// game verifies as one played by hand does.
TEST_F(WindowTest, AScriptedWindowRunKeepsReplaysThatVerify) {
  sandbox_.write("run.txt", headless::read_file(fs::path(PEMI2_SOURCE_DIR) / "tests" / "data" /
                                                "replays" / "random_1.txt"));
  auto run = launch({"--scale=1", "--input=run.txt"});
  const fs::path recent = sandbox_.dir() / "replays" / "recent";
  const auto kept_one = [&] { return fs::is_directory(recent) && !entries(recent).empty(); };
  ASSERT_TRUE(xtest::wait_until(kept_one, std::chrono::seconds(60))) << shown(*run);
  display_->close_window(run->window());
  EXPECT_EQ(run->wait_exit(), 0);
  auto kept = entries(recent);  // once the run has ended, only the files it kept
  std::erase_if(kept, [](const std::string& name) { return !name.ends_with(".pemi2replay"); });
  ASSERT_FALSE(kept.empty());
  const std::string replay = headless::read_file(recent / kept[0]);
  EXPECT_NE(replay.find("\n333 12 48 0\n"), std::string::npos) << replay.substr(0, 400);
  const auto checked = sandbox_.run({"--verify=replays/recent/" + kept[0]});
  EXPECT_EQ(checked.exit_status, 0) << checked.out << checked.err;
  EXPECT_NE(checked.out.find("\nverified: "), std::string::npos) << checked.out;
}

// A run of four games made headless elsewhere; the fourth is watched in the window, where the
// viewer's own best score is far above it.
TEST_F(WindowTest, WatchingAReplayShowsItsGameAndLeavesTheViewersFilesAlone) {
  headless::Sandbox maker;
  const auto made = make_replay(maker, "random_2.txt");
  ASSERT_EQ(made.exit_status, 0) << made.err;
  const std::string replay = maker.read("run.pemi2replay");
  const auto end_at = replay.find("#replay end ");
  ASSERT_NE(end_at, std::string::npos);
  const long long end = std::stoll(replay.substr(end_at + 12));

  sandbox_.write("run.pemi2replay", replay);
  sandbox_.write("PEMI2.DAT", "99999.500000\n");
  const auto before = entries(sandbox_.dir());
  fs::create_directory(sandbox_.beside("tmp"));
  // A replay plays as a script does: it starts as soon as the window has the focus.
  auto run = launch({"--scale=1", "--watch=run.pemi2replay"},
                    {"TMPDIR=" + sandbox_.beside("tmp").string()});
  // The hand's motion is not the game's.
  x({"xdotool", "mousemove_relative", "--", "-300", "0"});
  ASSERT_TRUE(
      xtest::wait_until([&] { return run->last_vblank() >= end; }, std::chrono::seconds(60)))
      << shown(*run);
  const auto watched = run->frames();
  display_->close_window(run->window());
  EXPECT_EQ(run->wait_exit(), 0);
  EXPECT_NE(run->standard_output().find("\nverified: "), std::string::npos)
      << run->standard_output();
  // The shown game ends where it did headless, with the same line.
  ASSERT_GT(watched.size(), static_cast<std::size_t>(end));
  const headless::Frame& last = watched[static_cast<std::size_t>(end)];
  const headless::Frame& expected = made.at(end);
  EXPECT_EQ(last.crc, expected.crc);
  EXPECT_EQ(last.text, expected.text);
  EXPECT_NE(last.text[8].find("GAME OVER"), std::string::npos);
  EXPECT_EQ(sandbox_.read("PEMI2.DAT"), "99999.500000\n");
  auto after = entries(sandbox_.dir());
  std::erase_if(after, [](const std::string& name) { return name.rfind("window-", 0) == 0; });
  EXPECT_EQ(after, before) << "no replays kept, nothing else made but the test's own files";
  EXPECT_EQ(entries(sandbox_.beside("tmp")), std::vector<std::string>{}) << "the scratch is gone";
}

// A watch ended from outside, as by a closed terminal (SIGHUP) or kill (SIGTERM, which the
// window's library turns into a close), removes its scratch folder.
TEST_F(WindowTest, AWatchEndedByASignalLeavesNoScratchFolder) {
  headless::Sandbox maker;
  ASSERT_EQ(make_replay(maker, "five_rounds.txt").exit_status, 0);
  sandbox_.write("run.pemi2replay", maker.read("run.pemi2replay"));
  fs::create_directory(sandbox_.beside("tmp"));
  for (const int signal : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    auto run = launch({"--scale=1", "--watch=run.pemi2replay"},
                      {"TMPDIR=" + sandbox_.beside("tmp").string()});
    ASSERT_TRUE(
        xtest::wait_until([&] { return run->last_vblank() >= 100; }, std::chrono::seconds(60)));
    EXPECT_EQ(entries(sandbox_.beside("tmp")).size(), 1u) << "the watch plays in its folder";
    kill(run->pid(), signal);
    run->wait_exit();
    EXPECT_EQ(entries(sandbox_.beside("tmp")), std::vector<std::string>{});
  }
}

}  // namespace
