// The runner's own contract, seen from outside: its errors, its endings, its terminal output.
#include <gtest/gtest.h>

#include "support/headless_run.h"

namespace {

using headless::Sandbox;

TEST(HeadlessRunner, BadOptionsAndScriptsStopBeforeTheGameWithOneLine) {
  Sandbox sandbox;
  sandbox.write("bad.txt", "# fine\n10 0 0 0\n5 1 1 1\n");
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--bogus"}, "pemi2: unknown option --bogus"},
      {{"--until=soon"}, "pemi2: --until wants a vblank number"},
      {{"--input=bad.txt"}, "pemi2: bad.txt:3: vblank 5 is before the previous line's 10"},
      {{"--input=missing.txt"}, "pemi2: cannot read input script missing.txt"},
      // What the user typed comes back with its control bytes made visible.
      {{"--until=\x1b[2J\a"}, "pemi2: --until wants a vblank number, not '\\x1B[2J\\x07'"},
  };
  for (const auto& [args, message] : cases) {
    const auto r = sandbox.run(args);
    EXPECT_EQ(r.exit_status, 2) << message;
    EXPECT_EQ(r.err.rfind(message, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    for (const char c : r.err.substr(0, r.err.size() - 1)) {
      EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "a control byte on the terminal: " << r.err;
    }
    EXPECT_TRUE(r.frames.empty()) << "the game never started";
    EXPECT_FALSE(std::filesystem::exists(sandbox.dir() / "PEMI2.DAT"));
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
