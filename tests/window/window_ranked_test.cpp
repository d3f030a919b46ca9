// The window with a score server set: its first card offers the choice, R takes a ranked run
// from a real pemi2-scores, and a game played there reaches the server's table verified, told
// on the picture and on standard error. The run is moved back in the server's database before
// play, as the title here runs faster than real time.
#ifdef PEMI2_SCORES_BINARY

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support/score_server.h"
#include "support/tool_run.h"
#include "support/window_fixture.h"

namespace {

class WindowRanked : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped()) return;
    std::filesystem::create_directories(config_home() / "pemi2");
    std::ofstream(config_home() / "pemi2/pemi2.conf")
        << "server = " << server_.url() << "\nname = Window Tester\n";
  }

  long runs_dealt() const {
    const std::string out = server_.sql("SELECT count(*) FROM runs;");
    return out.empty() ? 0 : std::stol(out);
  }

  nlohmann::json table() const {
    const auto got = tool_run::run("/usr/bin/curl", {"-s", server_.url() + "/api/v1/tables/all"});
    return nlohmann::json::parse(got.out, nullptr, false);
  }

  scores_test::ScoreServer server_;
};

TEST_F(WindowRanked, ARankedGameReachesTheTableVerified) {
  auto run = launch({"--scale=1"});
  ASSERT_FALSE(run->window().empty());
  // The choice, in the middle of the window, before the title.
  ASSERT_TRUE(xtest::wait_until([&] { return xtest::start_card_ink(*display_, *run).count > 300; },
                                std::chrono::seconds(30)))
      << run->standard_error();
  x({"xdotool", "key", "--window", run->window(), "r"});
  ASSERT_TRUE(xtest::wait_until([&] { return runs_dealt() == 1; }, std::chrono::seconds(60)))
      << run->standard_error() << server_.log();
  server_.sql("UPDATE runs SET dealt_at = dealt_at - 3600;");  // its real time has passed

  click_to_start(*run);
  ASSERT_GE(run->wait_for_text("Score "), 0) << shown(*run);
  ASSERT_GE(game_over(*run), 0) << shown(*run);
  EXPECT_TRUE(xtest::wait_until(
      [&] {
        return run->standard_error().find("pemi2: game 1: 1st of 1 (score ") != std::string::npos;
      },
      std::chrono::seconds(180)))
      << run->standard_error() << server_.log();
  EXPECT_NE(run->standard_error().find("pemi2: game 1 sent\n"), std::string::npos);
  const auto rows = table();
  ASSERT_TRUE(rows.is_object()) << rows;
  EXPECT_EQ(rows["total"], 1) << rows;
  EXPECT_EQ(rows["rows"][0]["name"], "Window Tester") << rows;
  EXPECT_FALSE(std::filesystem::exists(sandbox_.dir() / "replays/outbox") &&
               !std::filesystem::is_empty(sandbox_.dir() / "replays/outbox"))
      << "nothing waits";
  display_->close_window(run->window());
  EXPECT_EQ(run->wait_exit(), 0) << run->standard_error();
}

// Free play, chosen with a click, deals no run: the game is the one it always was.
TEST_F(WindowRanked, AClickAtTheChoicePlaysFree) {
  auto run = launch({"--scale=1"});
  ASSERT_FALSE(run->window().empty());
  ASSERT_TRUE(xtest::wait_until([&] { return xtest::start_card_ink(*display_, *run).count > 300; },
                                std::chrono::seconds(30)));
  click_into(*run);
  // Chosen, the machine starts (its first blank logged); then the card at the first frame.
  ASSERT_TRUE(xtest::wait_until([&] { return run->last_vblank() >= 0; }, std::chrono::seconds(30)))
      << run->standard_error();
  click_to_start(*run);
  ASSERT_GE(run->wait_for_text("Score "), 0) << shown(*run);
  EXPECT_EQ(runs_dealt(), 0);
  display_->close_window(run->window());
  EXPECT_EQ(run->wait_exit(), 0) << run->standard_error();
}

// A server that is away when the player asks for a run: one line, and free play.
TEST_F(WindowRanked, AServerAwayAtTheChoiceLeavesFreePlay) {
  server_.stop();
  auto run = launch({"--scale=1"});
  ASSERT_FALSE(run->window().empty());
  ASSERT_TRUE(xtest::wait_until([&] { return xtest::start_card_ink(*display_, *run).count > 300; },
                                std::chrono::seconds(30)));
  x({"xdotool", "key", "--window", run->window(), "d"});
  ASSERT_TRUE(xtest::wait_until([&] { return run->last_vblank() >= 0; }, std::chrono::seconds(60)))
      << run->standard_error();
  EXPECT_NE(
      run->standard_error().find("pemi2: cannot reach the score server " + server_.url() + ": "),
      std::string::npos)
      << run->standard_error();
  EXPECT_NE(run->standard_error().find("; free play\n"), std::string::npos);
  click_to_start(*run);
  ASSERT_GE(run->wait_for_text("Score "), 0) << shown(*run);
  display_->close_window(run->window());
  EXPECT_EQ(run->wait_exit(), 0) << run->standard_error();
}

}  // namespace

#endif  // PEMI2_SCORES_BINARY
