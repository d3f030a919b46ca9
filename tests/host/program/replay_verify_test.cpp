// Replays made from headless runs and checked by running them: a true one is confirmed, a
// changed one is not and says what differs, a broken one is one line; checking writes nothing
// and never reads the viewer's best score.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "console_check.h"
#include "support/directory_state.h"
#include "support/headless_run.h"

namespace {

namespace fs = std::filesystem;
using headless::Sandbox;

const fs::path kReplays = fs::path(PEMI2_SOURCE_DIR) / "tests" / "data" / "replays";

std::string script(const std::string& name) {
  return headless::read_file(kReplays / (name + ".txt"));
}

// A sandbox whose scratch folders go to a folder of its own, to see that none is left.
struct Viewer {
  Sandbox sandbox;
  headless::RunOptions options;
  Viewer() {
    fs::create_directory(sandbox.beside("tmp"));
    options.environment = {"TMPDIR=" + sandbox.beside("tmp").string()};
  }
  headless::Result run(const std::vector<std::string>& args) const {
    return sandbox.run(args, options);
  }
  headless::Result make(const std::string& input, const std::string& replay) const {
    const auto made = run({"--input=" + input, "--make-replay=" + replay});
    EXPECT_EQ(made.exit_status, 0) << made.err;
    return made;
  }
  std::vector<std::string> scratch_left() const { return entries(sandbox.beside("tmp")); }
};

// The line standard output ends with.
std::string last_line(const std::string& out) {
  const auto end = out.size() && out.back() == '\n' ? out.size() - 1 : out.size();
  return out.substr(out.rfind('\n', end - 1) + 1, end - out.rfind('\n', end - 1) - 1);
}

TEST(ReplayVerify, TheFiveRoundGameVerifiesAndAChangedLineDoesNot) {
  Viewer viewer;
  viewer.sandbox.write("five.txt", script("five_rounds"));
  viewer.make("five.txt", "five.pemi2replay");
  const std::string replay = viewer.sandbox.read("five.pemi2replay");
  EXPECT_EQ(replay.rfind("#replay format 1\n", 0), 0u);
  const auto good = viewer.run({"--verify=five.pemi2replay"});
  EXPECT_EQ(good.exit_status, 0) << good.out << good.err;
  EXPECT_EQ(last_line(good.out), "verified: 46730 in round 5");
  // Told as a player would put it: the best as the game reads it, the time into the run.
  EXPECT_NE(good.out.find(", begun with no best score yet: claims 46730 in round 5, its "
                          "results shown 4 min 14 s into the run (blank 14338)"),
            std::string::npos)
      << good.out;

  // One motion changed early on: the disc goes elsewhere and meets a ball much sooner.
  const auto at = replay.find("\n790 -4 2 0\n");
  ASSERT_NE(at, std::string::npos);
  std::string changed = replay;
  changed.replace(at, 12, "\n790 26 2 0\n");
  viewer.sandbox.write("changed.pemi2replay", changed);
  const auto bad = viewer.run({"--verify=changed.pemi2replay"});
  EXPECT_EQ(bad.exit_status, 1);
  EXPECT_EQ(last_line(bad.out).rfind("not verified: this build ends game 1 at blank ", 0), 0u)
      << bad.out;
  EXPECT_EQ(viewer.scratch_left(), std::vector<std::string>{});
}

TEST(ReplayVerify, RunsWithTheRunsBestScoreNeverTheViewers) {
  Viewer viewer;
  // random_2's four games score below a hundred: a best of 50 is beaten, the viewer's 99999
  // not, and the results say which.
  viewer.sandbox.write("PEMI2.DAT", "50.2500\n");
  viewer.sandbox.write("run.txt", script("random_2"));
  viewer.make("run.txt", "run.pemi2replay");
  const std::string replay = viewer.sandbox.read("run.pemi2replay");
  EXPECT_NE(replay.find("#replay best 50.2500\n"), std::string::npos) << replay.substr(0, 300);
  EXPECT_NE(replay.find("#replay game 4\n"), std::string::npos) << "the run's last game";
  viewer.sandbox.write("PEMI2.DAT", "99999.000000\n");
  const auto checked = viewer.run({"--verify=run.pemi2replay"});
  EXPECT_EQ(checked.exit_status, 0) << checked.out << checked.err;
  EXPECT_EQ(last_line(checked.out).rfind("verified: ", 0), 0u) << checked.out;
  EXPECT_NE(checked.out.find(", begun with a best score of 50.25: "), std::string::npos)
      << checked.out;
  EXPECT_EQ(viewer.sandbox.read("PEMI2.DAT"), "99999.000000\n");
  EXPECT_EQ(entries(viewer.sandbox.dir()),
            (std::vector<std::string>{"PEMI2.DAT", "run.pemi2replay", "run.txt"}));
}

// The replay is read once: the check plays what was read, so a name that reads differently
// the second time (standard input, here a file only this process has open) checks the same.
TEST(ReplayVerify, ReadsTheReplayOnceFromStandardInput) {
  Viewer viewer;
  viewer.sandbox.write("run.txt", script("random_1"));
  viewer.make("run.txt", "good.pemi2replay");
  headless::RunOptions from_stdin = viewer.options;
  from_stdin.wrapper = {"/bin/sh", "-c", "exec \"$0\" \"$@\" < good.pemi2replay"};
  const auto checked = viewer.sandbox.run({"--verify=/dev/stdin"}, from_stdin);
  EXPECT_EQ(checked.exit_status, 0) << checked.out << checked.err;
  EXPECT_EQ(last_line(checked.out).rfind("verified: ", 0), 0u) << checked.out;
  EXPECT_EQ(viewer.scratch_left(), std::vector<std::string>{});
}

// What a text editor writes is read: a byte-order mark before the header, CR LF line ends;
// a format number past any number is named as such.
TEST(ReplayVerify, ATextEditorsReplayIsReadAndAHugeFormatIsNamed) {
  Viewer viewer;
  viewer.sandbox.write("run.txt", script("random_1"));
  viewer.make("run.txt", "good.pemi2replay");
  const std::string good = viewer.sandbox.read("good.pemi2replay");
  std::string crlf;
  for (const char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::string body = good.substr(good.find('\n') + 1);
  const struct {
    const char* name;
    std::string text;
    int status;
    std::string err;
  } cases[] = {
      {"mark", "\xEF\xBB\xBF" + good, 0, ""},
      {"mark-crlf", "\xEF\xBB\xBF" + crlf, 0, ""},
      {"huge-format", "#replay format 99999999999999999999\n" + body, 1,
       "pemi2: huge-format:1: format 99999999999999999999 is larger than any replay format; this "
       "one reads format 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    viewer.sandbox.write(c.name, c.text);
    const auto r = viewer.run({std::string("--verify=") + c.name});
    EXPECT_EQ(r.exit_status, c.status) << r.out << r.err;
    EXPECT_EQ(r.err, c.err);
    if (c.status != 0) continue;
    EXPECT_EQ(last_line(r.out).rfind("verified: ", 0), 0u) << r.out;
    // A replay plays as an input script too, mark and all.
    EXPECT_EQ(viewer.run({std::string("--input=") + c.name}).exit_status, 0);
  }
}

TEST(ReplayVerify, NeedsTheTitlePictureTheRunHad) {
  Viewer viewer;
  const std::string splash = headless::read_file(PEMI2_SPLASH_PI);
  ASSERT_FALSE(splash.empty());
  viewer.sandbox.write("qx2.pi", splash);
  viewer.sandbox.write("run.txt", script("random_4"));
  viewer.make("run.txt", "run.pemi2replay");
  EXPECT_EQ(viewer.run({"--verify=run.pemi2replay"}).exit_status, 0);
  fs::remove(viewer.sandbox.dir() / "qx2.pi");
  const auto without = viewer.run({"--verify=run.pemi2replay"});
  EXPECT_EQ(without.exit_status, 1);
  EXPECT_EQ(
      last_line(without.out).rfind("not verified: the title picture it was made with (crc ", 0), 0u)
      << without.out;
}

TEST(ReplayVerify, ARunWithoutAnEndedGameWritesNoReplay) {
  Viewer viewer;
  const auto r = viewer.run({"--until=200", "--make-replay=none.pemi2replay"});
  EXPECT_EQ(r.exit_status, 3);
  EXPECT_EQ(r.err,
            "pemi2: no game ended in this run, so no replay was written to none.pemi2replay\n");
  EXPECT_FALSE(fs::exists(viewer.sandbox.dir() / "none.pemi2replay"));
}

TEST(ReplayVerify, BrokenReplaysAreOneLineAndWriteNothing) {
  Viewer viewer;
  viewer.sandbox.write("run.txt", script("random_3"));
  viewer.make("run.txt", "good.pemi2replay");
  const std::string good = viewer.sandbox.read("good.pemi2replay");
  viewer.sandbox.write("truncated.pemi2replay", good.substr(0, good.size() / 2));
  viewer.sandbox.write("future.pemi2replay", "#replay format 7\n#replay sparkle yes\n" + good);
  viewer.sandbox.write("huge.pemi2replay", good);
  fs::resize_file(viewer.sandbox.dir() / "huge.pemi2replay", (std::uintmax_t{32} << 20) + 1);
  fs::create_directory(viewer.sandbox.dir() / "folder.pemi2replay");
  const auto end_at = good.find("#replay end ");
  viewer.sandbox.write("endless.pemi2replay", good.substr(0, end_at) + "#replay end 8388609" +
                                                  good.substr(good.find('\n', end_at)) +
                                                  "8388609 0 0 0\n");
  const std::pair<std::string, std::string> cases[] = {
      {"truncated.pemi2replay", "pemi2: truncated.pemi2replay:"},
      {"future.pemi2replay",
       "pemi2: future.pemi2replay: a replay of format 7, made by a newer pemi2; this one reads "
       "format 1\n"},
      {"huge.pemi2replay", "pemi2: huge.pemi2replay is larger than a replay can be (32 MiB)\n"},
      {"folder.pemi2replay", "pemi2: cannot read replay folder.pemi2replay: "},
      {"endless.pemi2replay",
       "pemi2: endless.pemi2replay:8: the end, blank 8388609, is past the longest replay, 8388608 "
       "blanks\n"},
      {"missing.pemi2replay",
       "pemi2: cannot read replay missing.pemi2replay: No such file or directory\n"},
      {"\x1b[2J.pemi2replay", "pemi2: cannot read replay \\x1B[2J.pemi2replay: "},
  };
  const auto before = entries(viewer.sandbox.dir());
  for (const auto& [file, message] : cases) {
    const auto r = viewer.run({"--verify=" + file});
    EXPECT_EQ(r.exit_status, 1) << file;
    EXPECT_EQ(r.err.rfind(message, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_EQ(fuzz_check::terminal_fault(r.err.substr(0, r.err.size() - 1)), "") << r.err;
    EXPECT_EQ(r.out, "") << file;
  }
  EXPECT_EQ(entries(viewer.sandbox.dir()), before);
  EXPECT_EQ(viewer.scratch_left(), std::vector<std::string>{});
}

// A best score file as the player may have written it: the replay's best is the number the
// game read, however long, and the check plays with that number.
struct PlayersBest {
  std::string bytes;
  std::string header;
};

class ReplayVerifyBest : public testing::TestWithParam<PlayersBest> {};

TEST_P(ReplayVerifyBest, IsTheNumberTheGameReadAndVerifies) {
  Viewer viewer;
  viewer.sandbox.write("PEMI2.DAT", GetParam().bytes);
  viewer.sandbox.write("run.txt", script("random_1"));
  viewer.make("run.txt", "run.pemi2replay");
  const std::string replay = viewer.sandbox.read("run.pemi2replay");
  EXPECT_NE(replay.find("#replay best " + GetParam().header + "\n"), std::string::npos)
      << replay.substr(0, 300);
  const auto checked = viewer.run({"--verify=run.pemi2replay"});
  EXPECT_EQ(checked.exit_status, 0) << checked.out << checked.err;
  EXPECT_EQ(last_line(checked.out).rfind("verified: ", 0), 0u) << checked.out;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReplayVerifyBest,
    testing::Values(PlayersBest{std::string(1100, '0') + "3500\n", "3500"},
                    PlayersBest{"\xEF\xBB\xBF" + std::string(1100, '0') + "3500.5", "3500.5"},
                    PlayersBest{" \t\r\n000" + std::string(1100, '0') + "3500", "3500"},
                    PlayersBest{std::string(4000, ' ') + std::string(1100, '0') + "3500", "3500"},
                    PlayersBest{std::string(4000, ' ') + "0003500.25\n", "0003500.25"}));

}  // namespace
