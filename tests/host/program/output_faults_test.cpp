// Files that the options name and that cannot take what the run writes: the run stops at
// once with status 3 and one line naming the file and the reason, whatever the file is.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console_check.h"
#include "support/headless_run.h"
#include "support/private_mount.h"

namespace {

namespace fs = std::filesystem;
using headless::Result;
using headless::RunOptions;
using headless::Sandbox;

constexpr int kOutputFailed = 3;

void expect_one_line_saying(const Result& r, const std::string& message) {
  EXPECT_EQ(r.exit_status, kOutputFailed) << r.err;
  EXPECT_EQ(r.err, "pemi2: " + message + "\n");
  EXPECT_EQ(fuzz_check::terminal_fault(r.err.substr(0, r.err.size() - 1)), "") << r.err;
}

TEST(OutputFaults, AnOutputThatCannotBeWrittenStopsTheRunAndSaysWhy) {
  // The game writes to standard output only at the end: a redirection that the wrapper makes.
  const std::vector<std::string> full_stdout = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full"};
  const struct Case {
    std::vector<std::string> args;
    std::string message;
    std::vector<std::string> wrapper;
    std::string ending;  // of the sandbox's own frame log
  } cases[] = {
      {{"--frame-log=/dev/full"},
       "cannot write frame log /dev/full: No space left on device",
       {},
       ""},
      {{"--record=/dev/full"},
       "cannot write input record /dev/full: No space left on device",
       {},
       ""},
      {{"--screenshot=5:/dev/full"},
       "screenshot at vblank 5: cannot write /dev/full: No space left on device",
       {},
       ""},
      {{"--frame-log=missing/log"},
       "cannot create frame log missing/log: No such file or directory",
       {},
       ""},
      {{"--record=missing/input"},
       "cannot create input record missing/input: No such file or directory",
       {},
       ""},
      {{"--screenshot=5:missing/a.png"},
       "screenshot at vblank 5: cannot create missing/a.png: No such file or directory",
       {},
       ""},
      {{"--frame-log=-"},
       "cannot write the frame log to standard output: No space left on device",
       full_stdout,
       ""},
      // The frame log is whole there: the screen's text goes out after its last line.
      {{}, "cannot write standard output: No space left on device", full_stdout, "idle"},
  };
  for (const Case& c : cases) {
    Sandbox sandbox;
    RunOptions options;
    options.wrapper = c.wrapper;
    const Result r = sandbox.run(c.args, options);
    SCOPED_TRACE(c.message);
    expect_one_line_saying(r, c.message);
    EXPECT_EQ(r.ending.why, c.ending) << "a run that fails has no end line to pass for whole";
  }
}

// The run stops at the blank whose output failed: nothing after it, in the good log either.
TEST(OutputFaults, AFailedScreenshotEndsTheRunAtItsBlank) {
  Sandbox sandbox;
  const Result r = sandbox.run({"--until=300", "--screenshot=40:missing/a.png"});
  ASSERT_FALSE(r.frames.empty());
  EXPECT_EQ(r.frames.back().v, 40);
  EXPECT_EQ(r.ending.why, "");
  EXPECT_EQ(r.out, "") << "no screen text as if the run had ended well";
}

TEST(OutputFaults, AReadOnlyDirectoryRefusesEveryOutput) {
  Sandbox sandbox;
  fs::create_directory(sandbox.dir() / "locked");
  fs::permissions(sandbox.dir() / "locked", fs::perms::owner_read | fs::perms::owner_exec |
                                                fs::perms::group_read | fs::perms::group_exec |
                                                fs::perms::others_read | fs::perms::others_exec);
  RunOptions options;
  options.unprivileged = true;  // root writes anywhere
  const std::pair<std::string, std::string> cases[] = {
      {"--frame-log=locked/log", "cannot create frame log locked/log: Permission denied"},
      {"--record=locked/input", "cannot create input record locked/input: Permission denied"},
      {"--screenshot=0:locked/a.png",
       "screenshot at vblank 0: cannot create locked/a.png: Permission denied"},
  };
  for (const auto& [arg, message] : cases) {
    SCOPED_TRACE(arg);
    expect_one_line_saying(sandbox.run({arg}, options), message);
  }
}

// A disk that fills up during the run: the log written so far stays, cut off mid-line
// perhaps, without an end line, and the status says that it is not whole.
TEST(OutputFaults, AFrameLogCutShortByAFullDiskIsReported) {
  Sandbox sandbox;
  fs::create_directory(sandbox.dir() / "small");
  PrivateMount mount(sandbox.dir() / "small", 64 * 1024);
  if (!mount.available()) GTEST_SKIP() << "no tmpfs for this test: " << mount.why_not();
  sandbox.write("later.txt", "100000 0 0 0\n");  // keeps the run from going idle
  const Result r = sandbox.run({"--input=later.txt", "--until=5000", "--frame-log=small/log"});
  expect_one_line_saying(r, "cannot write frame log small/log: No space left on device");
  const std::string log = sandbox.read("small/log");
  EXPECT_GT(log.size(), 32u * 1024) << "the log filled the disk before it failed";
  EXPECT_EQ(log.find("{\"end\""), std::string::npos);
}

}  // namespace
