// The session as a front end drives it, without one: where a run ends, how screenshots are
// written, what a live display is told at the end.
#include "session.h"

#include <gtest/gtest.h>

#include "machine/machine.h"
#include "machine/video_memory.h"
#include "support/headless_run.h"
#include "support/scratch_directory.h"

namespace host {
namespace {

// A window that never closes and whose hand never moves.
class StillDisplay : public LiveDisplay {
 public:
  bool refresh(const pc98::Machine&, MouseEvent&) override { return true; }
  // Notes the moment of the call and not the picture, so a test can tell both that the session
  // asked for a last picture and at which vblank.
  void show_last(const pc98::Machine& machine) override { last_shown_at = machine.clock.vblank(); }
  // Empty until show_last runs, and an empty optional equals no number, so a call that never came
  // fails the comparison too.
  std::optional<std::uint64_t> last_shown_at;
};

// Steps the clock alone: no session hears of the vblanks passed on the way. A clock already at or
// past the target is left where it is.
void run_clock_to(pc98::Machine& machine, std::uint64_t vblank) {
  while (machine.clock.vblank() < vblank) machine.clock.advance();
}

TEST(SessionDeathTest, OnlyAHeadlessRunIsCutOffAtTheLongestRun) {
  struct Case {
    bool live;
    std::optional<std::uint64_t> until;
    std::uint64_t vblank;
    bool ends;
  };
  // The first two rows stand on either side of the limit: a headless run goes on at kLongestRun -
  // 1 and ends at kLongestRun. The last row shows that a later --until lifts the limit for a
  // headless run as well.
  const Case cases[] = {
      {false, std::nullopt, kLongestRun - 1, false},  {false, std::nullopt, kLongestRun, true},
      {true, std::nullopt, kLongestRun, false},       {true, std::nullopt, kLongestRun * 2, false},
      {true, kLongestRun + 5, kLongestRun + 5, true},  // --until still holds in the window
      {false, kLongestRun + 5, kLongestRun, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.live ? "window" : "headless") + " at " + std::to_string(c.vblank));
    // New for each case, so that the frames.log read back below cannot be one an earlier case
    // left.
    ScratchDirectory scratch;
    Options options;
    options.headless = !c.live;
    options.until = c.until;
    options.frame_log_path = "frames.log";
    StillDisplay display;
    std::string error;
    // The display is handed over as a bare pointer, null for a headless run. It is declared before
    // the session and so outlives it.
    auto session = Session::open(options, {}, c.live ? &display : nullptr, {}, error);
    ASSERT_TRUE(session) << error;
    pc98::Machine machine;
    run_clock_to(machine, c.vblank);
    if (c.ends) {
      // The exit happens in a child process, so the test itself goes on. What the child wrote to
      // frames.log stays on disk for the next check.
      EXPECT_EXIT(session->on_vblank(machine), ::testing::ExitedWithCode(0), "");
      // The log says "until" even where no --until was given and the longest run was what ended
      // it.
      EXPECT_NE(headless::read_file("frames.log")
                    .find("{\"end\":\"until\",\"v\":" + std::to_string(c.vblank) + "}\n"),
                std::string::npos);
    } else {
      session->on_vblank(machine);
      // The session goes before the log is read, so anything it writes on its way out is searched
      // as well.
      session.reset();
      EXPECT_EQ(headless::read_file("frames.log").find("\"end\""), std::string::npos);
    }
  }
}

TEST(Session, ScreenshotsGoThroughTheWriterItWasGiven) {
  Options options;
  options.headless = true;
  // Two screenshots share vblank 2: both must be written, in the order given.
  options.screenshots = {{0, "first.png"}, {2, "later.png"}, {2, "again.png"}};
  std::vector<std::string> written;
  auto writer = [&](const std::string& path, const std::uint8_t* rgb, int width, int height,
                    std::string&) {
    EXPECT_NE(rgb, nullptr);
    EXPECT_EQ(width, pc98::VideoMemory::kWidth);
    EXPECT_EQ(height, pc98::VideoMemory::kHeight);
    written.push_back(path);
    return true;
  };
  std::string error;
  auto session = Session::open(options, {}, nullptr, writer, error);
  ASSERT_TRUE(session) << error;
  pc98::Machine machine;
  testing::internal::CaptureStderr();
  session->start(machine);
  // The picture for vblank 0 is taken by start(), before any on_vblank call.
  EXPECT_EQ(written, std::vector<std::string>{"first.png"});
  // Nothing is due at vblank 1, so this step must add no path. The next one reaches vblank 2 and
  // adds two.
  machine.clock.advance();
  session->on_vblank(machine);
  machine.clock.advance();
  session->on_vblank(machine);
  EXPECT_EQ(written, (std::vector<std::string>{"first.png", "later.png", "again.png"}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // With no writer the session refuses the screenshots before anything runs.
  EXPECT_FALSE(Session::open(options, {}, nullptr, {}, error));
  EXPECT_EQ(error, "--screenshot: this build writes no picture files");
}

// A screenshot the writer cannot make ends the run there, with the writer's reason.
TEST(SessionDeathTest, AScreenshotThatCannotBeWrittenEndsTheRun) {
  Options options;
  options.headless = true;
  options.screenshots = {{1, "later.png"}, {2, "never.png"}};
  std::vector<std::string> written;
  auto writer = [&](const std::string& path, const std::uint8_t*, int, int, std::string& error) {
    written.push_back(path);
    error = "cannot write " + path + ": disk full";
    return false;
  };
  std::string error;
  auto session = Session::open(options, {}, nullptr, writer, error);
  ASSERT_TRUE(session) << error;
  pc98::Machine machine;
  session->start(machine);
  // Vblank 1 is the first with a screenshot due, so start() has passed without calling the writer.
  machine.clock.advance();
  // The pattern is tied to both ends of standard error: the line must stand alone, with nothing
  // about never.png after it.
  EXPECT_EXIT(session->on_vblank(machine), testing::ExitedWithCode(3),
              "^pemi2: screenshot at vblank 1: cannot write later.png: disk full\n$");
}

TEST(Session, TheLiveDisplayShowsTheLastPictureWhenTheProgramEnds) {
  Options options;
  StillDisplay display;
  std::string error;
  auto session = Session::open(options, {}, &display, {}, error);
  ASSERT_TRUE(session) << error;
  pc98::Machine machine;
  run_clock_to(machine, 3);
  testing::internal::CaptureStdout();  // the text left on the screen
  // Unlike the ends above, on_exit returns to its caller here, so the test needs no child process
  // and can look at the display afterwards.
  session->on_exit(machine, 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(display.last_shown_at, 3u);
}

}  // namespace
}  // namespace host
