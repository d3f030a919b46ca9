// What the window tests share: a private X display, a sandbox for the game's files, and
// pemi2 started in a window there; skipped with a word when the X tools are not installed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

#include "display/screen_geometry.h"
#include "pause_note.h"
#include "png_writer.h"
#include "support/headless_run.h"
#include "support/start_card.h"
#include "support/x_display.h"

// The note's ink a picture shows at scale 1 for `note` (its ink is drawn opaque).
inline long ink_of(const host::NotePicture& note) {
  return std::count(note.argb.begin(), note.argb.end(), 0xFF000000u | host::kNoteInk);
}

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
  static constexpr const char* kUnpacedTitle = "--unpaced-title";

  // pemi2 in a window, up to the first frame of play, which waits for a click.
  // `paced_title`: the title in real time, for the tests of the title itself.
  std::unique_ptr<xtest::WindowRun> launch(std::vector<std::string> args = {},
                                           std::vector<std::string> environment = {},
                                           bool paced_title = false) {
    args.insert(args.begin(), kTime);
    if (!paced_title) args.insert(args.begin(), kUnpacedTitle);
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

  // Waits until the notes over the picture show `expected` pixels of their ink.
  testing::AssertionResult ink_shows(xtest::WindowRun& run, long expected) const {
    long seen = 0;
    if (xtest::wait_until([&] { return (seen = note_ink(run).count) == expected; }))
      return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "the notes' ink is " << seen << " pixels, not " << expected << "; " << shown(run);
  }

  // With PEMI2_DOCS_PICTURES naming a folder, what the window shows now is kept there as
  // `name`: how the window's pictures in docs/ are made.
  void keep_for_docs(xtest::WindowRun& run, const char* name) const {
    const char* folder = std::getenv("PEMI2_DOCS_PICTURES");
    if (!folder || !*folder) return;
    const xtest::Image shown = display_->capture(run.window());
    std::vector<std::uint8_t> rgb;
    for (const std::uint32_t pixel : shown.rgb) {
      rgb.insert(rgb.end(),
                 {static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
                  static_cast<std::uint8_t>(pixel)});
    }
    std::string error;
    EXPECT_TRUE(host::write_png_rgb((std::filesystem::path(folder) / name).string(), rgb.data(),
                                    shown.width, shown.height, error))
        << error;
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

  // What the window showed, for a wait that gave up: the frame log's last blank, the text
  // rows that hold anything then, and the disc.
  std::string shown(xtest::WindowRun& run) const {
    std::ostringstream out;
    const auto frames = run.frames();
    if (frames.empty()) return "no blank logged";
    out << "at blank " << frames.back().v << " the text screen shows";
    for (std::size_t row = 0; row < frames.back().text.size(); ++row) {
      if (!frames.back().text[row].empty())
        out << "\n  row " << row << ": " << frames.back().text[row];
    }
    try {
      const xtest::Spot spot = disc(run);
      out << "\n  the disc in the window: ";
      if (spot.count == 0)
        out << "none";
      else
        out << "at " << spot.x << ", " << spot.y << " (" << spot.count << " pixels)";
    } catch (const std::exception& gone) {
      out << "\n  no window: " << gone.what();
    }
    return out.str();
  }

  // Waits until the disc shows whole at this place in the window (it moves at the next poll).
  testing::AssertionResult disc_shows_at(xtest::WindowRun& run, double wx, double wy,
                                         double within = 1.5) const {
    if (xtest::wait_until([&] {
          const xtest::Spot spot = disc(run);
          return spot.count > 100 && std::abs(spot.x - wx) < within &&
                 std::abs(spot.y - wy) < within;
        })) {
      return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "no disc at " << wx << ", " << wy << ": " << shown(run);
  }

  // Waits until the disc shows where every game starts it, the picture's 320, 200, at the
  // window's size now.
  testing::AssertionResult disc_at_start(xtest::WindowRun& run) const {
    const xtest::Geometry g = display_->geometry(run.window());
    const host::Placement picture = host::fit_picture(g.width, g.height);
    const double times = picture.w / 640.0;
    return disc_shows_at(run, picture.x + 320 * times, picture.y + 200 * times,
                         1.5 * std::max(1.0, times));
  }

  // Waits until the clock stands still (paused): no blank for a good while.
  testing::AssertionResult clock_stands_still(xtest::WindowRun& run) const {
    if (xtest::wait_until([&] {
          const long long before = run.last_vblank();
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          return run.last_vblank() == before;
        })) {
      return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "the clock goes on: " << shown(run);
  }

  // Steers the disc into the border and waits for the results (a ball may have ended the
  // game first); their first blank, or -1.
  long long game_over(xtest::WindowRun& run) const {
    x({"xdotool", "mousemove_relative", "--", "-400", "0"});
    return run.wait_for_text("GAME OVER");
  }

  // The first blank at or after `from` that shows a game's results, or -1 (the text rows
  // carry over, so results already showing at `from` count).
  static long long results_from(const std::vector<headless::Frame>& frames, long long from) {
    for (const headless::Frame& frame : frames) {
      if (frame.v >= from && frame.text[8].find("GAME OVER") != std::string::npos) return frame.v;
    }
    return -1;
  }

  // Waits until a new game has left the results of blank `results` behind.
  testing::AssertionResult next_game_after(xtest::WindowRun& run, long long results) const {
    if (xtest::wait_until([&] { return new_game_after(run.frames(), results); }))
      return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "no new game after the results of blank " << results << ": " << shown(run);
  }

  // Games a step may take (a ball ending each before the step is done) before it fails.
  static constexpr int kGames = 4;

  // Runs `step` within one game. The game the tests play (kTime) lasts some seconds with the
  // disc held near the middle, but a busy machine may take longer over a step, and a moved
  // disc changes where the balls aim: when the results showed during the step (a ball ended
  // the game, as a step keeps clear of the border), the test's output says so, the left
  // button at the results starts the next game, and once its disc is back at the start the
  // step runs again, in kGames games at most. What a step saw in a game that ended counts
  // for nothing either way: the ball that ends it is drawn over the disc, which then seems
  // moved, and a pause at the results is no pause in play. A step starts from the disc at the
  // start and says whether it saw what it waited for, and what it saw when not; it may leave
  // the game paused, as the next click resumes it.
  testing::AssertionResult in_one_game(
      xtest::WindowRun& run, const std::string& what,
      const std::function<testing::AssertionResult()>& step) const {
    for (int game = 1;; ++game) {
      const long long from = run.last_vblank();
      const testing::AssertionResult seen = step();
      const long long results = results_from(run.frames(), from);
      if (results < 0) return seen;
      const std::string last_time =
          seen ? "it saw what it waited for; " + shown(run) : std::string(seen.message());
      if (game == kGames) {
        return testing::AssertionFailure() << "the game ended during " << what << " in each of "
                                           << kGames << " games; the last time " << last_time;
      }
      std::cout << "the game ended at a ball during " << what << ": again in a new game"
                << std::endl;
      if (const testing::AssertionResult next = start_next_game(run, results); !next) {
        return testing::AssertionFailure() << "the game ended during " << what << ", where "
                                           << last_time << "; then " << next.message();
      }
    }
  }

  // The next game from the results of blank `results`, up to its disc at the start: the left
  // button there, once more if that click only resumed a paused game (the click that
  // captures the mouse is not the game's).
  testing::AssertionResult start_next_game(xtest::WindowRun& run, long long results) const {
    for (int click = 0; click < 3; ++click) {
      const long long clicked = run.last_vblank();
      x({"xdotool", "click", "1"});
      bool started = false;
      xtest::wait_until([&] {
        started = new_game_after(run.frames(), results);
        return started || run.last_vblank() > clicked + 30;
      });
      if (started) return disc_at_start(run);
    }
    return testing::AssertionFailure()
           << "no new game after the results of blank " << results << ": " << shown(run);
  }

  testing::AssertionResult clock_runs(xtest::WindowRun& run, long long blanks = 30) const {
    const long long from = run.last_vblank();
    if (xtest::wait_until([&] { return run.last_vblank() >= from + blanks; }))
      return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the clock stands still: " << shown(run);
  }

  static bool new_game_after(const std::vector<headless::Frame>& frames, long long results) {
    for (const headless::Frame& frame : frames) {
      if (frame.v > results && frame.text[8].empty()) return true;
    }
    return false;
  }

  std::unique_ptr<xtest::VirtualDisplay> display_;
  headless::Sandbox sandbox_;
};
