// The session as a front end drives it, without one: where a run ends and how every end goes,
// how screenshots are written, what a live display is told at the end.
#include "run/session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <vector>

#include "machine/machine.h"
#include "machine/video_memory.h"
#include "run/exit_status.h"
#include "run/start_up.h"
#include "support/headless_run.h"
#include "support/scratch_directory.h"

namespace host {
namespace {

// A window that never closes and whose hand never moves.
class StillDisplay : public LiveDisplay {
 public:
  bool refresh(const pc98::Machine&, MouseEvent&) override { return true; }
  void show_last(const pc98::Machine& machine) override { last_shown_at = machine.clock.vblank(); }
  std::optional<std::uint64_t> last_shown_at;
};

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
  const Case cases[] = {
      {false, std::nullopt, kLongestRun - 1, false},  {false, std::nullopt, kLongestRun, true},
      {true, std::nullopt, kLongestRun, false},       {true, std::nullopt, kLongestRun * 2, false},
      {true, kLongestRun + 5, kLongestRun + 5, true},  // --until still holds in the window
      {false, kLongestRun + 5, kLongestRun, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.live ? "window" : "headless") + " at " + std::to_string(c.vblank));
    ScratchDirectory scratch;
    Options options;
    options.headless = !c.live;
    options.until = c.until;
    options.frame_log_path = "frames.log";
    StillDisplay display;
    std::string error;
    auto session = Session::open(options, {}, c.live ? &display : nullptr, {}, error);
    ASSERT_TRUE(session) << error;
    pc98::Machine machine;
    run_clock_to(machine, c.vblank);
    if (c.ends) {
      EXPECT_EXIT(session->on_vblank(machine), ::testing::ExitedWithCode(0), "");
      EXPECT_NE(headless::read_file("frames.log")
                    .find("{\"end\":\"until\",\"v\":" + std::to_string(c.vblank) + "}\n"),
                std::string::npos);
    } else {
      session->on_vblank(machine);
      session.reset();
      EXPECT_EQ(headless::read_file("frames.log").find("\"end\""), std::string::npos);
    }
  }
}

TEST(Session, ScreenshotsGoThroughTheWriterItWasGiven) {
  Options options;
  options.headless = true;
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
  EXPECT_EQ(written, std::vector<std::string>{"first.png"});
  machine.clock.advance();
  session->on_vblank(machine);
  machine.clock.advance();
  session->on_vblank(machine);
  EXPECT_EQ(written, (std::vector<std::string>{"first.png", "later.png", "again.png"}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A build with no picture writer refuses the screenshots before anything runs: before the
// game's folder is entered or a display opened.
TEST(StartUp, ScreenshotsWithoutAPictureWriterAreBadUsage) {
  FrontEndKit kit;
  bool entered = false, opened = false;
  kit.enter_game_folder = [&](Options&, std::string&) -> std::optional<std::string> {
    entered = true;
    return std::string();
  };
  kit.open_display = [&](const Options&, std::string&) -> std::unique_ptr<LiveDisplay> {
    opened = true;
    return nullptr;
  };
  for (const bool headless : {true, false}) {
    std::vector<std::string> args = {"pemi2", "--screenshot=5:shot.png"};
    if (headless) args.emplace_back("--headless");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    testing::internal::CaptureStderr();
    const auto status = start_up(static_cast<int>(argv.size()), argv.data(), kit);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "pemi2: --screenshot: this build writes no picture files\n");
    EXPECT_EQ(status, std::optional<int>(kBadUsage));
  }
  EXPECT_FALSE(entered);
  EXPECT_FALSE(opened);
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
  machine.clock.advance();
  EXPECT_EXIT(session->on_vblank(machine), testing::ExitedWithCode(3),
              "^pemi2: screenshot at vblank 1: cannot write later.png: disk full\n$");
}

// Whichever way the run ends, it ends through the same steps: the record's and the log's last
// lines, the text on the screen, the display's last picture, the status; a failed output
// instead says what failed and ends with status 3, writing nothing more.
TEST(SessionDeathTest, EveryEndGoesThroughTheSameSteps) {
  struct Case {
    const char* name;
    RunEnd end;
    int status;
    const char* log_end;  // null: the log gets no last line
    const char* error;
  };
  const Case cases[] = {
      {"the program's exit", RunEnd::finished(RunEnd::Kind::exit, 7), 7,
       "{\"end\":\"exit\",\"status\":7,\"v\":3}\n", "^shown at 3\n$"},
      {"the window closed", RunEnd::finished(RunEnd::Kind::closed), 0,
       "{\"end\":\"closed\",\"v\":3}\n", "^shown at 3\n$"},
      {"--until", RunEnd::finished(RunEnd::Kind::until), 0, "{\"end\":\"until\",\"v\":3}\n",
       "^shown at 3\n$"},
      {"a failed output", RunEnd::failed("cannot write frame log x: disk full"), kOutputFailed,
       nullptr, "^pemi2: cannot write frame log x: disk full\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory scratch;
    Options options;
    options.frame_log_path = "frames.log";
    options.record_path = "input.txt";
    options.time = 946684800;
    // Says on standard error that it was asked to show the last picture.
    class TellingDisplay : public StillDisplay {
      void show_last(const pc98::Machine& machine) override {
        std::fprintf(stderr, "shown at %llu\n",
                     static_cast<unsigned long long>(machine.clock.vblank()));
      }
    } display;
    std::string error;
    auto session = Session::open(options, {}, &display, {}, error);
    ASSERT_TRUE(session) << error;
    pc98::Machine machine;
    run_clock_to(machine, 3);
    EXPECT_EXIT(session->end_run(machine, c.end), testing::ExitedWithCode(c.status), c.error);
    const std::string log = headless::read_file("frames.log");
    const std::string record = headless::read_file("input.txt");
    if (c.log_end) {
      EXPECT_EQ(log, c.log_end);
      EXPECT_EQ(record, "time 946684800\n3 0 0 0\n") << "the record holds a replay to here";
    } else {
      EXPECT_EQ(log, "");
      EXPECT_EQ(record, "time 946684800\n");
    }
  }
}

}  // namespace
}  // namespace host
