// The runner's own contract, seen from outside: its errors, its endings, its terminal output.
#include <gtest/gtest.h>

#include "console_check.h"
#include "support/headless_run.h"

namespace {

using headless::Sandbox;

TEST(HeadlessRunner, BadOptionsAndScriptsStopBeforeTheGameWithOneLine) {
  Sandbox sandbox;
  sandbox.write("bad.txt", "# fine\n10 0 0 0\n5 1 1 1\n");
  sandbox.write("secret.txt", "10 0 0 0\n");
  std::filesystem::permissions(sandbox.dir() / "secret.txt", std::filesystem::perms::owner_write);
  std::filesystem::create_directory(sandbox.dir() / "scripts");
  sandbox.write("huge.txt", "");
  std::filesystem::resize_file(sandbox.dir() / "huge.txt", (std::uintmax_t{128} << 20) + 1);
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--bogus"}, "pemi2: unknown option --bogus"},
      {{"--until=soon"}, "pemi2: --until wants a vblank number"},
      {{"--input=bad.txt"}, "pemi2: bad.txt:3: vblank 5 is before the previous line's 10"},
      {{"--input=missing.txt"},
       "pemi2: cannot read input script missing.txt: No such file or directory"},
      {{"--input=scripts"}, "pemi2: cannot read input script scripts: Is a directory"},
      {{"--input=secret.txt"}, "pemi2: cannot read input script secret.txt: Permission denied"},
      {{"--input=huge.txt"}, "pemi2: input script huge.txt is longer than 128 MiB"},
      {{"--input=/dev/zero"}, "pemi2: input script /dev/zero is longer than 128 MiB"},
      // What the user typed comes back with its control bytes made visible.
      {{"--until=\x1b[2J\a"}, "pemi2: --until wants a vblank number, not '\\x1B[2J\\x07'"},
      // C1 controls, as UTF-8 and as raw bytes, and broken UTF-8 too.
      {{"--scale=\xc2\x9b"
        "2J\x9b\xff"},
       "pemi2: --scale wants a whole number from 1 to 16, not '\\u009B2J\\x9B\\xFF'"},
      {{"--input=\xc2\x9d"
        "0;x\x07"},
       "pemi2: cannot read input script \\u009D0;x\\x07: No such file or directory"},
  };
  headless::RunOptions options;
  options.unprivileged = true;  // so that the file without read permission is unreadable
  for (const auto& [args, message] : cases) {
    const auto r = sandbox.run(args, options);
    EXPECT_EQ(r.exit_status, 2) << message;
    EXPECT_EQ(r.err.rfind(message, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_EQ(fuzz_check::terminal_fault(r.err.substr(0, r.err.size() - 1)), "") << r.err;
    EXPECT_TRUE(r.frames.empty()) << "the game never started";
    EXPECT_FALSE(std::filesystem::exists(sandbox.dir() / "PEMI2.DAT"));
  }
}

// The clock takes the years 1 to 9999: beyond them `--time` and a script's `time` line are
// a bad usage, so no sum of the clock overflows and a kept replay's name is a date.
TEST(HeadlessRunner, CalendarTimesBeyondTheClockAreRefused) {
  Sandbox sandbox;
  const struct {
    const char* seconds;
    bool taken;
  } cases[] = {
      {"9223372036854775807", false}, {"-9223372036854775808", false}, {"253402300800", false},
      {"-62135596801", false},        {"253402300799", true},          {"-62135596800", true},
  };
  const std::string range = "from -62135596800 to 253402300799 (the years 1 to 9999)";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    sandbox.write("at.txt", std::string("time ") + c.seconds + "\n10 1 1 0\n");
    const auto by_option = sandbox.run({std::string("--time=") + c.seconds, "--until=20"});
    const auto by_script = sandbox.run({"--input=at.txt", "--until=20"});
    if (c.taken) {
      EXPECT_EQ(by_option.exit_status, 0) << by_option.err;
      EXPECT_EQ(by_script.exit_status, 0) << by_script.err;
      continue;
    }
    EXPECT_EQ(by_option.exit_status, 2);
    EXPECT_EQ(by_option.err, "pemi2: --time wants whole seconds since 1970 " + range + ", not '" +
                                 c.seconds + "' (see --help)\n");
    EXPECT_EQ(by_script.exit_status, 2);
    EXPECT_EQ(
        by_script.err,
        "pemi2: at.txt:1: expected 'time SECONDS' with whole seconds since 1970 " + range + "\n");
  }
}

TEST(HeadlessRunner, UntilEndsAtThatBlankWithItsLineWritten) {
  Sandbox sandbox;
  const auto r = sandbox.run(
      {"--time=0", "--until=120", "--screenshot=60:a.png", "--screenshot=121:late.png"});
  EXPECT_EQ(r.exit_status, 0);
  // A 640 x 400 PNG for the blank that came; a word on standard error for the one that did not.
  const std::string png = sandbox.read("a.png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(12, 12), std::string("IHDR\0\0\x02\x80\0\0\x01\x90", 12));
  EXPECT_FALSE(std::filesystem::exists(sandbox.dir() / "late.png"));
  EXPECT_EQ(r.err, "pemi2: no screenshot late.png: the run ended at vblank 120\n");
  EXPECT_EQ(r.ending.why, "until");
  EXPECT_EQ(r.ending.v, 120);
  ASSERT_EQ(r.frames.size(), 121u);
  for (std::size_t i = 0; i < r.frames.size(); ++i)
    EXPECT_EQ(r.frames[i].v, static_cast<long long>(i));
  EXPECT_TRUE(r.frames.front().text_changed) << "the first line carries the text";
  // What stands on the text screen goes to the terminal, and nothing else.
  EXPECT_EQ(r.out, "QX2.PI not found.\n");
}

TEST(HeadlessRunner, HelpAndVersionPrintAndExit) {
  Sandbox sandbox;
  const auto help = sandbox.run({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_NE(help.out.find("--screenshot=V:FILE"), std::string::npos);
  EXPECT_EQ(sandbox.run({"-h"}).out, help.out) << "-h is --help";
  const auto version = sandbox.run({"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.out.rfind("pemi2 ", 0), 0u);
}

}  // namespace
