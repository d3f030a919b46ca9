// pemi2 started for a window where there is no display to put it on (over SSH, in a plain
// terminal): one line that says so and points to --headless, and an exit at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/headless_run.h"

namespace {

TEST(NoDisplay, TheWindowThatCannotBeMadeIsReportedAndTheProgramEnds) {
  headless::Sandbox sandbox;
  headless::RunOptions options;
  options.window = true;
  options.own_folder = true;  // it would play in the home folder's pemi2
  options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"};
  options.timeout_seconds = 30;  // a program that runs on unseen would hang the suite
  const headless::Result r = sandbox.run({"--time=0"}, options);
  ASSERT_FALSE(r.timed_out) << "still running after 30 s: " << r.err;
  EXPECT_EQ(r.exit_status, 1);
  // The first and only word: no folder told, no line of SDL's.
  EXPECT_EQ(r.err,
            "pemi2: no window can be made: no X11 or Wayland display can be reached (try "
            "--headless)\n");
  EXPECT_TRUE(r.frames.empty()) << "the game never started";
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(std::filesystem::exists(sandbox.beside("home"))) << "no folder made, nothing copied";
}

}  // namespace
