// What the window tests share: a private X display, a sandbox for the game's files, and
// pemi2 started in a window there; skipped with a word when the X tools are not installed.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>

#include "pause_note.h"
#include "support/headless_run.h"
#include "support/start_card.h"
#include "support/x_display.h"

class WindowTest : public testing::Test {
 protected:
  static constexpr const char* kTime = "--time=7";  // a seed whose first game lasts a while
  static constexpr std::uint32_t kYellow = 0xFFFF00, kWhite = 0xFFFFFF;

  void SetUp() override {
    const std::string missing = xtest::missing_tools();
    if (!missing.empty()) {
      GTEST_SKIP() << "window tests need " << missing << " (scripts/setup.sh --test)";
    }
    display_ = std::make_unique<xtest::VirtualDisplay>();
  }

  // The host waits for no blank in real time until the game first polls the mouse, so a run
  // is at its first frame at once instead of after the title's seconds.
  static constexpr const char* kUnpacedTitle = "PEMI2_UNPACED_TITLE=1";

  // pemi2 in a window, up to the first frame of play, which waits for a click.
  // `paced_title`: the title in real time, for the tests of the title itself.
  std::unique_ptr<xtest::WindowRun> launch(std::vector<std::string> args = {},
                                           std::vector<std::string> environment = {},
                                           bool paced_title = false) {
    args.insert(args.begin(), kTime);
    if (!paced_title) environment.insert(environment.begin(), kUnpacedTitle);
    // The window's kept settings in the sandbox, never the user's.
    environment.insert(environment.begin(), "XDG_CONFIG_HOME=" + config_home().string());
    auto run = std::make_unique<xtest::WindowRun>(*display_, sandbox_, args, environment);
    EXPECT_FALSE(run->window().empty())
        << "the window never came up; pemi2 said: " << run->standard_error();
    return run;
  }

  // pemi2 in a window, started as a player starts it: the click at the held first frame.
  std::unique_ptr<xtest::WindowRun> start(std::vector<std::string> args = {},
                                          std::vector<std::string> environment = {},
                                          bool paced_title = false) {
    auto run = launch(std::move(args), std::move(environment), paced_title);
    if (!run->window().empty()) click_to_start(*run);
    return run;
  }

  // The host's notes over the picture, in the window's pixels.
  xtest::Spot note_ink(xtest::WindowRun& run) const {
    const xtest::Image shown = display_->capture(run.window());
    return xtest::find_colour(shown, host::kNoteInk, 0, 0, shown.width, shown.height);
  }

  void click_to_start(xtest::WindowRun& run) const {
    EXPECT_TRUE(xtest::click_at_start_card(*display_, run)) << "no card over the first frame";
  }

  void click_into(xtest::WindowRun& run) const { xtest::click_into(*display_, run); }

  std::filesystem::path config_home() const { return sandbox_.beside("config"); }

  int x(const std::vector<std::string>& args) const { return display_->run(args); }

  // The disc as the X display shows it, in window pixels.
  xtest::Spot disc(xtest::WindowRun& run) const {
    const xtest::Image image = display_->capture(run.window());
    return xtest::find_colour(image, kYellow, 0, 0, image.width, image.height);
  }

  // Waits until the disc shows whole at this place in the window (it moves at the next poll).
  bool disc_shows_at(xtest::WindowRun& run, double wx, double wy) const {
    return xtest::wait_until([&] {
      const xtest::Spot spot = disc(run);
      return spot.count > 100 && std::abs(spot.x - wx) < 1.5 && std::abs(spot.y - wy) < 1.5;
    });
  }

  // Waits until the clock stands still (paused): no blank for a good while.
  bool clock_stands_still(xtest::WindowRun& run) const {
    return xtest::wait_until([&] {
      const long long before = run.last_vblank();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return run.last_vblank() == before;
    });
  }

  // Steers the disc into the border and waits for the results; their first blank, or -1.
  long long game_over(xtest::WindowRun& run) const {
    x({"xdotool", "mousemove_relative", "--", "-400", "0"});
    return run.wait_for_text("GAME OVER");
  }

  // Waits until a new game has left the results of blank `results` behind.
  bool next_game_after(xtest::WindowRun& run, long long results) const {
    return xtest::wait_until([&] {
      const auto frames = run.frames();
      return frames.back().v > results && frames.back().text[8].empty();
    });
  }

  bool clock_runs(xtest::WindowRun& run, long long blanks = 30) const {
    const long long from = run.last_vblank();
    return xtest::wait_until([&] { return run.last_vblank() >= from + blanks; });
  }

  std::unique_ptr<xtest::VirtualDisplay> display_;
  headless::Sandbox sandbox_;
};
