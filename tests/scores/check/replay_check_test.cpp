// The server's check of submitted replays, through the real checker program: a genuine replay
// is verified, forged ones are refused with what is wrong, a limit refuses a long game, and
// checks from several threads at once keep to their own replays. No scratch folder is left.
#include "replay_check.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "support/headless_run.h"

namespace {

namespace fs = std::filesystem;

const fs::path kScripts = fs::path(PEMI2_SOURCE_DIR) / "tests" / "data" / "replays";
const scores::Checker kChecker{PEMI2_CHECKER, PEMI2_SPLASH_PI};

// Replays made by headless runs of the game, as a player's game makes them.
class Replays {
 public:
  static const Replays& made() {
    static const Replays replays;
    return replays;
  }
  // The five-round game, from the title picture the game ships with.
  std::string five;
  // random_2's four games from a best score of 50.25 and no title picture.
  std::string from_a_best;

 private:
  Replays() {
    headless::Sandbox with_picture;
    with_picture.write("qx2.pi", headless::read_file(PEMI2_SPLASH_PI));
    five = make(with_picture, "five_rounds");
    headless::Sandbox with_best;
    with_best.write("PEMI2.DAT", "50.25\n");
    from_a_best = make(with_best, "random_2");
  }
  static std::string make(const headless::Sandbox& sandbox, const std::string& script) {
    sandbox.write("script.txt", headless::read_file(kScripts / (script + ".txt")));
    const auto made = sandbox.run({"--input=script.txt", "--make-replay=made.pemi2replay"});
    EXPECT_EQ(made.exit_status, 0) << made.err;
    return sandbox.read("made.pemi2replay");
  }
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Each test's checks make their scratch folders in a folder of its own, to see none is left.
class ReplayCheck : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "pemi2-check-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    tmp_ = pattern;
    setenv("TMPDIR", tmp_.c_str(), 1);
  }
  void TearDown() override {
    EXPECT_TRUE(fs::is_empty(tmp_)) << "a scratch folder is left in " << tmp_;
    unsetenv("TMPDIR");
    fs::remove_all(tmp_);
  }
  fs::path tmp_;
};

TEST_F(ReplayCheck, AGenuineReplayIsVerifiedWithItsClaimsAndClock) {
  const auto& replays = Replays::made();
  const scores::CheckResult five = scores::check_replay(replays.five, {}, kChecker);
  EXPECT_TRUE(five.verified) << five.reason;
  EXPECT_EQ(five.reason, "");
  EXPECT_EQ(five.claims.score, 46730);
  EXPECT_EQ(five.claims.round, 5);
  EXPECT_EQ(five.claims.end, 14338u);
  EXPECT_EQ(five.time, 17280);
  EXPECT_GT(five.cpu_seconds, 0);
  EXPECT_FALSE(five.server_fault);

  // The checker named from where the server runs, as a relative name.
  const scores::Checker relative{fs::relative(PEMI2_CHECKER).string(), PEMI2_SPLASH_PI};
  const scores::CheckResult best = scores::check_replay(replays.from_a_best, {}, relative);
  EXPECT_TRUE(best.verified) << best.reason;
  EXPECT_EQ(best.claims.game, 4u);
}

TEST_F(ReplayCheck, WhereFilesCannotBeShutInItStillChecksAndSaysSoOnce) {
  // The checker started where no namespace nor chroot is allowed, as in some containers.
  const fs::path wrapper = fs::path(tmp_).parent_path() / (tmp_.filename().string() + ".sh");
  std::ofstream(wrapper) << "#!/bin/sh\nexec " << PEMI2_CHECK_PROBE << " contain " << PEMI2_CHECKER
                         << "\n";
  fs::permissions(wrapper, fs::perms::owner_all);
  const scores::Checker contained{wrapper.string(), PEMI2_SPLASH_PI};
  testing::internal::CaptureStderr();
  const scores::CheckResult first =
      scores::check_replay(Replays::made().from_a_best, {}, contained);
  const scores::CheckResult again =
      scores::check_replay(Replays::made().from_a_best, {}, contained);
  const std::string told = testing::internal::GetCapturedStderr();
  fs::remove(wrapper);
  EXPECT_TRUE(first.verified) << first.reason;
  EXPECT_TRUE(again.verified) << again.reason;
  EXPECT_EQ(told,
            "pemi2-scores: replay checks run under their system-call filter only, their files not "
            "confined: unshare: Operation not permitted; chroot: Operation not permitted\n");
}

TEST_F(ReplayCheck, ParsingTellsTheClaimsWithoutPlaying) {
  const scores::ParsedReplay parsed = scores::parse_submitted_replay(Replays::made().five);
  ASSERT_TRUE(parsed.parsed) << parsed.reason;
  EXPECT_EQ(parsed.header.claims.score, 46730);
  EXPECT_EQ(parsed.time, 17280);
  EXPECT_TRUE(parsed.header.picture.has_value());
  EXPECT_TRUE(fs::is_empty(tmp_));  // nothing was set up to play

  const scores::ParsedReplay broken = scores::parse_submitted_replay("hello\n");
  EXPECT_FALSE(broken.parsed);
  EXPECT_EQ(broken.reason,
            "the replay:1: not a pemi2 replay: it does not start with '#replay format'");
}

struct Forgery {
  const char* what;
  std::string replay;
  std::string reason_starts;  // what the refusal's reason starts with
};

TEST_F(ReplayCheck, ForgedReplaysAreRefusedWithWhatIsWrong) {
  const std::string& five = Replays::made().five;
  const std::string& best = Replays::made().from_a_best;
  const Forgery forgeries[] = {
      {"another score claimed", replaced(five, "#replay score 46730\n", "#replay score 56730\n"),
       "this build makes 46730 in round 5; the replay claims 56730 in round 5"},
      {"another round claimed", replaced(five, "#replay round 5\n", "#replay round 4\n"),
       "this build makes 46730 in round 5; the replay claims 46730 in round 4"},
      // One motion changed early on: the disc meets a ball much sooner.
      {"one input line changed", replaced(five, "\n790 -4 2 0\n", "\n790 26 2 0\n"),
       "this build ends game 1 at blank "},
      {"the frame log's crc",
       replaced(five, "#replay log-crc 7b8b6c36\n", "#replay log-crc 7b8b6c37\n"),
       "the same result, but the frame log differs (crc 7b8b6c36; the replay claims 7b8b6c37)"},
      {"another best score", replaced(best, "#replay best 50.25\n", "#replay best 1\n"),
       "the same result, but the frame log differs"},
      {"a title picture the server has not",
       replaced(five, "#replay picture c49bef3b\n", "#replay picture 0badf00d\n"),
       "the title picture it was made with (crc 0badf00d) is not in the game's folder"},
      {"broken text", "#replay format 1\n#replay version\n",
       "the replay:2: expected '#replay KEY VALUE', got '#replay version'"},
      {"cut short", replaced(five, "\n14338 0 0 0\n", "\n"),
       "the replay: the input stops before blank 14338"},
      {"over the blank cap", replaced(five, "#replay end 14338\n", "#replay end 8388609\n"),
       "the replay:8: the end, blank 8388609, is past the longest replay, 8388608 blanks"},
      {"too large", std::string(host::kLongestReplay + 1, '#'),
       "the replay is larger than a replay can be (32 MiB)"},
      {"a control byte", replaced(five, "#replay version 0.1.0\n", "#replay version \x1b]0;x\n"),
       ""},
  };
  for (const Forgery& forgery : forgeries) {
    SCOPED_TRACE(forgery.what);
    const scores::CheckResult result = scores::check_replay(forgery.replay, {}, kChecker);
    EXPECT_FALSE(result.verified);
    EXPECT_EQ(result.reason.rfind(forgery.reason_starts, 0), 0u) << result.reason;
    EXPECT_EQ(result.reason.find('\x1b'), std::string::npos) << result.reason;
    EXPECT_FALSE(result.server_fault);
  }
}

TEST_F(ReplayCheck, WhatTheServerLacksIsItsOwnFaultNotTheReplays) {
  const std::string& five = Replays::made().five;
  const struct {
    const char* what;
    scores::Checker checker;
    std::string reason;
  } lacks[] = {
      {"no checker", {(tmp_ / "none").string(), PEMI2_SPLASH_PI}, "the checker could not be run"},
      {"no title picture",
       {PEMI2_CHECKER, (tmp_ / "none.pi").string()},
       "the server has no title picture to check it with: No such file or directory"},
  };
  for (const auto& lack : lacks) {
    SCOPED_TRACE(lack.what);
    const scores::CheckResult result = scores::check_replay(five, {}, lack.checker);
    EXPECT_FALSE(result.verified);
    EXPECT_TRUE(result.server_fault);
    EXPECT_EQ(result.reason.rfind(lack.reason, 0), 0u) << result.reason;
  }
}

TEST_F(ReplayCheck, AGameLongerThanItsCpuLimitIsRefusedAsSuch) {
  // The five-round game's replay made to run on at its results for 2,000,000 blanks: many
  // seconds of play, stopped at one.
  std::string longer =
      replaced(Replays::made().five, "#replay end 14338\n", "#replay end 2000000\n");
  longer = replaced(longer, "\n14338 0 0 0\n", "\n2000000 0 0 0\n");
  scores::CheckLimits limits;
  limits.cpu_seconds = 1;
  const scores::CheckResult result = scores::check_replay(longer, limits, kChecker);
  EXPECT_FALSE(result.verified);
  EXPECT_EQ(result.reason.rfind("used more than 1 s of CPU", 0), 0u) << result.reason;
  EXPECT_GT(result.cpu_seconds, 0.5);  // the kernel counts in ticks
  EXPECT_LT(result.cpu_seconds, 3.0);
}

TEST_F(ReplayCheck, ChecksFromSeveralThreadsAtOnceKeepToTheirOwnReplays) {
  const std::string& best = Replays::made().from_a_best;
  // Small games, each with its own verdict: genuine, another score, another best score,
  // broken. Each is checked alone first, then all at once from several threads.
  const std::vector<std::string> replays = {
      best, replaced(best, "#replay score ", "#replay score 1"),
      replaced(best, "#replay best 50.25\n", "#replay best none\n"), best.substr(0, 200)};
  std::vector<scores::CheckResult> alone;
  for (const std::string& replay : replays)
    alone.push_back(scores::check_replay(replay, {}, kChecker));
  ASSERT_TRUE(alone[0].verified) << alone[0].reason;
  constexpr std::size_t kThreads = 6, kRounds = 4;
  std::vector<std::thread> threads;
  std::vector<std::string> problems(kThreads);
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t round = 0; round < kRounds; ++round) {
        const std::size_t which = (t + round) % replays.size();
        const scores::CheckResult result = scores::check_replay(replays[which], {}, kChecker);
        if (result.verified != alone[which].verified || result.reason != alone[which].reason ||
            result.claims.score != alone[which].claims.score) {
          problems[t] += "replay " + std::to_string(which) + ": " + result.reason + "\n";
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t t = 0; t < kThreads; ++t) EXPECT_EQ(problems[t], "") << "thread " << t;
}

}  // namespace
