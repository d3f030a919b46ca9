// The window under abuse: hidden and shown again, shrunk to a few pixels, the focus taken
// away in play, closed at every stage. Each must leave no crash, no hang, status 0 and the
// best-score file as it was.
#include "support/window_fixture.h"

namespace {

const std::string kBest = "12345.000000";  // above any score these runs reach

class WindowAbuse : public WindowTest {
 protected:
  std::unique_ptr<xtest::WindowRun> start_in_play() {
    sandbox_.write("PEMI2.DAT", kBest);
    auto run = start({"--scale=1"});
    EXPECT_GE(run->wait_for_text("Score "), 0) << shown(*run);
    return run;
  }
  void close_and_check(xtest::WindowRun& run) {
    display_->close_window(run.window());
    EXPECT_EQ(run.wait_exit(), 0) << run.standard_error();
    EXPECT_EQ(sandbox_.read("PEMI2.DAT"), kBest);
  }
  // Closed, it ends at once with status 0, and the text left on the screen goes to the
  // terminal, as from the headless runner.
  void ends_at_once_when_closed(xtest::WindowRun& run, const std::string& text) {
    close_and_check(run);
    headless::Ending ending;
    run.frames(&ending);
    EXPECT_EQ(ending.why, "closed");
    const std::string out = run.standard_output();
    EXPECT_NE(out.find(text), std::string::npos) << out;
  }
};

TEST_F(WindowAbuse, HiddenAndShownAgainItPausesAndGoesOnAfterAClick) {
  auto run = start_in_play();
  // What a window manager does to minimise and restore: unmap and map, in play. The pointer
  // goes back over the window while paused, where the hand's motion is dropped.
  EXPECT_TRUE(in_one_game(*run, "hiding the window", [&]() -> testing::AssertionResult {
    x({"xdotool", "windowminimize", run->window()});
    x({"xdotool", "windowunmap", "--sync", run->window()});
    testing::AssertionResult hidden = clock_stands_still(*run);
    x({"xdotool", "windowmap", "--sync", run->window()});
    if (!hidden) return hidden << " (hidden)";
    if (auto still = clock_stands_still(*run); !still)
      return still << " (only a click brings the mouse back)";
    x({"xdotool", "mousemove", "--window", run->window(), "320", "200"});
    return testing::AssertionSuccess();
  }));
  x({"xdotool", "click", "1"});
  EXPECT_TRUE(clock_runs(*run));
  close_and_check(*run);
}

TEST_F(WindowAbuse, ShrunkToAFewPixelsAndBackItKeepsShowingThePicture) {
  auto run = start_in_play();
  for (const auto& [w, h] : {std::pair{3, 2}, {1, 1}, {1000, 700}, {640, 400}}) {
    x({"xdotool", "windowsize", "--sync", run->window(), std::to_string(w), std::to_string(h)});
    EXPECT_TRUE(clock_runs(*run, 10)) << w << " x " << h;
  }
  // Back at its size the picture is whole again: the start of the game or its results.
  EXPECT_TRUE(xtest::wait_until([&] { return disc(*run).count > 100; })) << shown(*run);
  close_and_check(*run);
}

TEST_F(WindowAbuse, FocusLostInPlayPausesAndRegainedItWaitsForAClick) {
  auto run = start_in_play();
  std::string root;
  display_->run({"xdotool", "search", "--maxdepth", "0", "--name", ""}, &root);
  EXPECT_TRUE(in_one_game(*run, "the focus lost", [&]() -> testing::AssertionResult {
    x({"xdotool", "windowfocus", "--sync", root.substr(0, root.find('\n'))});
    testing::AssertionResult paused = clock_stands_still(*run);
    const long ink = note_ink(*run).count;
    x({"xdotool", "windowfocus", "--sync", run->window()});
    if (!paused) return paused << " (the focus lost)";
    if (ink <= 300)
      return testing::AssertionFailure() << "no pause note on the picture (" << ink << " pixels)";
    return clock_stands_still(*run) << " (the focus regained)";
  }));
  x({"xdotool", "click", "1"});
  EXPECT_TRUE(clock_runs(*run));
  close_and_check(*run);
}

// The splash plays in real time here, so that there is a splash to close the window in.
TEST_F(WindowAbuse, ClosedDuringTheSplashItEndsAtOnce) {
  sandbox_.write("PEMI2.DAT", kBest);
  auto run = launch({"--scale=1"}, {}, /*paced_title=*/true);
  ASSERT_TRUE(xtest::wait_until([&] { return run->last_vblank() > 20; }));
  ends_at_once_when_closed(*run, "QX2.PI not found.");
}

enum class Stage { kPlay, kResults };

class WindowClosed : public WindowAbuse, public testing::WithParamInterface<Stage> {};

TEST_P(WindowClosed, ItEndsAtOnce) {
  for (int tries = 1;; ++tries) {
    auto run = start_in_play();
    if (GetParam() == Stage::kResults) {
      x({"xdotool", "mousemove_relative", "--", "-400", "0"});
      ASSERT_GE(run->wait_for_text("GAME OVER"), 0) << shown(*run);
    }
    ends_at_once_when_closed(*run, "Score ");
    // The close's blank is the log's last: in play, unless a ball ended the game first, when
    // it is the close at the results that was shown; a close cannot be taken back, so the run
    // is made again.
    headless::Ending ending;
    const auto frames = run->frames(&ending);
    if (GetParam() == Stage::kResults || ending.why != "closed" || frames.empty() ||
        results_from(frames, frames.back().v) < 0) {
      return;
    }
    ASSERT_LT(tries, kGames) << "the game ended at a ball before the close in each of " << kGames
                             << " runs";
    std::cout << "the game ended at a ball before the close: again in a new run" << std::endl;
  }
}

const char* stage_name(Stage stage) { return stage == Stage::kPlay ? "InPlay" : "AtTheResults"; }
void PrintTo(Stage stage, std::ostream* out) { *out << stage_name(stage); }

INSTANTIATE_TEST_SUITE_P(Window, WindowClosed, testing::Values(Stage::kPlay, Stage::kResults),
                         [](const testing::TestParamInfo<Stage>& row) {
                           return std::string(stage_name(row.param));
                         });

}  // namespace
