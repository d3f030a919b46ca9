// pemi2 started for a window where there is no display to put it on (over SSH, in a plain
// terminal): one line that says so and points to --headless, and an exit at once.
#include <gtest/gtest.h>

#include <string>

#include "support/headless_run.h"

namespace {

TEST(NoDisplay, TheWindowThatCannotBeMadeIsReportedAndTheProgramEnds) {
  headless::Sandbox sandbox;
  headless::RunOptions options;
  options.window = true;
  options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"};
  options.timeout_seconds = 30;  // a program that runs on unseen would hang the suite
  const headless::Result r = sandbox.run({"--time=0"}, options);
  ASSERT_FALSE(r.timed_out) << "still running after 30 s: " << r.err;
  EXPECT_EQ(r.exit_status, 1);
  // SDL may have its own say first (about XDG_RUNTIME_DIR, say); the last line is ours.
  const std::string line = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
  EXPECT_EQ(line.rfind("pemi2: ", 0), 0u) << r.err;
  EXPECT_NE(line.find("no window can be made"), std::string::npos) << r.err;
  EXPECT_NE(line.find("(try --headless)\n"), std::string::npos) << r.err;
  EXPECT_TRUE(r.frames.empty()) << "the game never started";
  EXPECT_EQ(r.out, "");
}

}  // namespace
