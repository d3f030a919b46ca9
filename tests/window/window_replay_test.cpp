// A game played in the window leaves its replay without being asked: the best one beside the
// best score and the game among the recent ones; the replay verifies headless.
#include <filesystem>

#include "support/window_fixture.h"

namespace {

namespace fs = std::filesystem;

TEST_F(WindowTest, AGameWithANewBestLeavesItsReplayWhichVerifies) {
  sandbox_.write("PEMI2.DAT", "0\n");  // any score is a new best
  auto run = start({"--scale=1"});
  ASSERT_GE(run->wait_for_text("Score "), 0);
  const long long results = game_over(*run);
  ASSERT_GE(results, 0);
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

}  // namespace
