// The hand's input as the window hands it to the machine: every count of a burst of motion,
// and a click shorter than a poll.
#include "support/window_fixture.h"

namespace {

// Identical moves sent back to back, all within one poll or spread over a few: the disc ends
// up exactly as far as they add up to, at whole and at half scale.
TEST_F(WindowTest, EveryCountOfABurstOfMotionReachesTheMachine) {
  struct Case {
    int scale;
    int moves, step;  // `moves` moves of `step` desktop pixels to the right, back to back
    int on_screen;    // the disc's distance from the start, in window pixels
  };
  const Case cases[] = {{1, 20, 5, 100}, {1, 40, 1, 40}, {2, 30, 3, 90}};
  for (const Case& c : cases) {
    auto run = start({"--scale=" + std::to_string(c.scale)});
    ASSERT_GE(run->wait_for_text("Score "), 0);
    ASSERT_TRUE(disc_shows_at(*run, 320.0 * c.scale, 200.0 * c.scale));
    std::vector<std::string> burst = {"xdotool"};
    for (int i = 0; i < c.moves; ++i) {
      burst.insert(burst.end(), {"mousemove_relative", "--", std::to_string(c.step), "0"});
    }
    x(burst);
    EXPECT_TRUE(disc_shows_at(*run, 320.0 * c.scale + c.on_screen, 200.0 * c.scale))
        << "scale " << c.scale << ": " << c.moves << " x " << c.step << "; the disc is at "
        << disc(*run).x;
    display_->close_window(run->window());
    EXPECT_EQ(run->wait_exit(), 0);
  }
}

// A press let go before the next poll (a tap) is seen as down by that one poll: at the
// results it starts the next game.
TEST_F(WindowTest, AClickOfNoDurationIsSeenAtTheResults) {
  auto run = start({"--scale=1"});
  ASSERT_GE(run->wait_for_text("Score "), 0);
  x({"xdotool", "mousemove_relative", "--", "-400", "0"});  // into the border: game over
  const long long results = run->wait_for_text("GAME OVER");
  ASSERT_GE(results, 0);
  x({"xdotool", "mousedown", "1", "mouseup", "1"});  // one tap, released at once
  EXPECT_TRUE(xtest::wait_until([&] {
    const auto frames = run->frames();
    return frames.back().v > results && frames.back().text[8].empty();
  })) << "the tap never reached the game";
  display_->close_window(run->window());
  EXPECT_EQ(run->wait_exit(), 0);
}

}  // namespace
