// The outbox: a ranked game's replay waits there with its sidecar until the server has it;
// only whole pairs for the server asked about are sent; one the server will never rank is
// moved aside, kept, and never listed again.
#include "ranked/outbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/headless_run.h"
#include "support/scratch_directory.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// Fills a scratch folder's outbox through put_in_outbox, then checks what waiting_games lists,
// what take_out deletes and what set_aside moves. Each game built here ends at blank 100 times its
// number, and its one input event falls on that blank, as the replay reader demands. Paths are
// relative to the current folder, so a test that writes files makes its ScratchDirectory first.
// Failures come back as text in the problem strings, while waiting_games adds lines to a list and
// still returns the good pairs.
Replay game(std::uint64_t number) {
  Replay replay;
  replay.header.version = "0.1.0";
  replay.header.best = "none";
  replay.header.claims = {number, 10 * static_cast<long>(number), 1, 100 * number, 0};
  replay.script.time = 1234567;
  replay.script.events = {{100 * number, 0, 0, 0}};
  return replay;
}

const RunTicket kRun{"http://127.0.0.1:8642", "AAAAAAAAAAAAAAAAAAAAAA", "daily", 1234567,
                     "2027-01-05T00:00:05Z"};

TEST(Outbox, AWaitingGameKeepsItsRunAndGoesWhenTaken) {
  const ScratchDirectory folder;
  std::string problem;
  // Put in as 2 and then 1: finding game 1 first below shows that the list does not follow the
  // order of putting.
  for (std::uint64_t n : {2, 1}) ASSERT_TRUE(put_in_outbox(".", kRun, game(n), problem)) << problem;
  std::vector<std::string> problems;
  // The trailing slash is the only difference from kRun.server, and both spellings must find the
  // same games.
  const auto waiting = waiting_games(".", "http://127.0.0.1:8642/", problems);
  EXPECT_TRUE(problems.empty());
  ASSERT_EQ(waiting.size(), 2u);
  EXPECT_EQ(waiting[0].game, 1u);
  EXPECT_EQ(waiting[0].run, kRun);
  std::string unreadable;
  const auto replay = load_replay(waiting[0].replay_path, unreadable);
  ASSERT_TRUE(replay) << unreadable;
  EXPECT_EQ(replay->header.claims.game, 1u);
  // Another server's games wait for it.
  EXPECT_TRUE(waiting_games(".", "http://127.0.0.1:9999", problems).empty());
  // Both files of the pair must go; game 2, put in under the same run, is then the one left to
  // list.
  take_out(waiting[0]);
  EXPECT_FALSE(fs::exists(waiting[0].replay_path));
  EXPECT_FALSE(fs::exists(waiting[0].sidecar_path));
  EXPECT_EQ(waiting_games(".", kRun.server, problems).size(), 1u);
}

TEST(Outbox, OnlyWholePairsAreSentAndABadSidecarIsToldAndKept) {
  const ScratchDirectory folder;
  std::string problem;
  const auto put = put_in_outbox(".", kRun, game(1), problem);
  ASSERT_TRUE(put) << problem;
  const fs::path outbox = kOutboxFolder;
  // A replay the player put there by hand, with no sidecar: never sent, never removed.
  fs::copy_file(put->replay_path, outbox / "mine.pemi2replay");
  // A sidecar whose replay is gone, and one damaged.
  std::ofstream(outbox / "lost.pemi2send") << format_sidecar(kRun, 5);
  // A run of ../x is no plain id, so this sidecar is refused even though a replay lies beside it.
  std::ofstream(outbox / "bad.pemi2send") << "server http://127.0.0.1:8642\nrun ../x\n";
  std::ofstream(outbox / "bad.pemi2replay") << "#replay\n";
  std::vector<std::string> problems;
  const auto waiting = waiting_games(".", kRun.server, problems);
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].game, 1u);
  // Three oddities give two lines: the sidecar with no replay and the damaged one. The replay
  // without a sidecar is passed over in silence.
  ASSERT_EQ(problems.size(), 2u);
  for (const std::string& line : problems) {
    EXPECT_NE(line.find("it waits in the outbox"), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
  }
  EXPECT_TRUE(fs::exists(outbox / "mine.pemi2replay"));
  EXPECT_TRUE(fs::exists(outbox / "bad.pemi2send"));
}

TEST(Outbox, AGameTheServerWillNotRankIsMovedAsideOnce) {
  const ScratchDirectory folder;
  std::string problem;
  const auto put = put_in_outbox(".", kRun, game(3), problem);
  ASSERT_TRUE(put) << problem;
  const auto kept = set_aside(*put, "expired", problem);
  ASSERT_TRUE(kept) << problem;
  // The outbox was named through ".", so the returned path may start with "./"; normalising it
  // lets the two compare equal.
  EXPECT_EQ(fs::path(*kept).lexically_normal(),
            fs::path(kOutboxFolder) / "expired" / (kRun.run + "-game-3.pemi2replay"));
  EXPECT_TRUE(fs::exists(*kept));
  std::string unreadable;
  // The sidecar is looked up from the replay's new path, so this succeeds only if both files were
  // moved.
  const auto sidecar = read_sidecar(*kept, unreadable);
  ASSERT_TRUE(sidecar) << unreadable;
  EXPECT_EQ(sidecar->run, kRun);
  std::vector<std::string> problems;
  // The expired folder lies inside the outbox, so the listing must neither descend into it nor
  // report it as a problem.
  EXPECT_TRUE(waiting_games(".", kRun.server, problems).empty());
  EXPECT_TRUE(problems.empty());
}

TEST(Outbox, SidecarsRefuseWhatCannotBeSent) {
  const std::pair<const char*, const char*> cases[] = {
      {"server ftp://x\nrun a\ntime 1\ngame 1\n", "line 1: no server"},
      {"server http://x\nrun a/b\ntime 1\ngame 1\n", "line 2: no run"},
      {"server http://x\nrun a\nkind best\ntime 1\ngame 1\n", "line 3: no kind"},
      {"server http://x\nrun a\ntime soon\ngame 1\n", "line 3: no time"},
      {"server http://x\nrun a\ntime 1\ngame 0\n", "line 4: no game"},
      {"server http://x\nrun a\ngame 1\n", "does not name its server, run, time and game"},
  };
  // The wanted text is only a part of the message. A bad value is told with its line, counted from
  // 1, while a field that is absent has no line to name.
  for (const auto& [text, want] : cases) {
    std::string problem;
    EXPECT_FALSE(parse_sidecar(text, "s.pemi2send", problem)) << text;
    EXPECT_NE(problem.find(want), std::string::npos) << problem;
  }
  std::string problem;
  // An unknown line after the known ones is passed over, so a sidecar with added fields still
  // reads; the replay header, by contrast, refuses unknown fields.
  const auto read = parse_sidecar(format_sidecar(kRun, 7) + "later 1\n", "s", problem);
  ASSERT_TRUE(read) << problem;
  EXPECT_EQ(read->run, kRun);
  EXPECT_EQ(read->game, 7u);
}

}  // namespace
}  // namespace host
