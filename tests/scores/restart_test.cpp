// A server killed outright (SIGKILL) while games wait and one is being checked: started again
// on the same database, it checks every game exactly once more than none, loses none.
#include <gtest/gtest.h>

#include <thread>

#include "scores_server.h"

namespace {

using namespace scores_test;

// How often the log tells a verdict for `game`.
int verdicts_told(const std::string& log, const std::string& game) {
  int count = 0;
  const std::string line = " event=verdict game=" + game + " ";
  for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
  return count;
}

// Submits, to a new run of Fay's that has lived two days, a game whose check takes minutes of
// CPU. Waits (bounded) until a worker has taken it.
std::string submit_endless(const ServerProcess& server, const std::string& key) {
  const auto run = deal(server, "Fay", key);
  const std::string id = run["run"];
  sql(server.db(),
      "UPDATE runs SET dealt_at = dealt_at - 172800, expires_at = expires_at + "
      "172800 WHERE id = '" +
          id + "'");
  const auto endless = endless_replay(run["time"]);
  const auto reply = server.post("/api/v1/runs/" + id + "/games",
                                 json{{"name", "Fay"}, {"key", key}, {"replay", endless}});
  EXPECT_EQ(reply.status, 202) << reply.body;
  const std::string game = reply.data()["game"];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (sql_number(server.db(), "SELECT takes FROM games WHERE id = '" + game + "'") == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return game;
}

TEST(ScoresRestart, ASigtermDuringACheckEndsAtOnceAndTheGameIsCheckedAtTheNextStart) {
  Scratch scratch;
  const std::string key = key_for("fay");
  std::string game;
  {
    ServerProcess server(scratch.dir(), {"--workers=1", "--check-cpu-seconds=60"});
    game = submit_endless(server, key);
    EXPECT_EQ(server.stop(), 0) << server.log();
    EXPECT_EQ(verdicts_told(server.log(), game), 0) << server.log();
  }
  ServerProcess again(scratch.dir(), {"--check-cpu-seconds=1"});
  const auto verdict = wait_for_verdict(again, game);
  EXPECT_EQ(verdict["status"], "refused") << verdict;
  // The log line follows the verdict's commit: it is there once the server has stopped.
  EXPECT_EQ(again.stop(), 0);
  EXPECT_EQ(verdicts_told(again.log(), game), 1) << again.log();
}

TEST(ScoresRestart, GamesQueuedOrBeingCheckedAtASigkillAreEachCheckedOnceAfter) {
  Scratch scratch;
  const std::string key = key_for("fay");
  std::vector<std::string> games;
  std::string slow;
  {
    // One worker, kept busy by a game that takes a minute of CPU, so the others wait.
    ServerProcess server(scratch.dir(), {"--workers=1", "--check-cpu-seconds=60"});
    auto submit = [&](const json& run, const std::string& replay) {
      const auto reply = server.post("/api/v1/runs/" + std::string(run["run"]) + "/games",
                                     json{{"name", "Fay"}, {"key", key}, {"replay", replay}});
      EXPECT_EQ(reply.status, 202) << reply.body;
      return std::string(reply.data()["game"]);
    };
    slow = submit_endless(server, key);
    for (int i = 0; i < 3; ++i) {
      const auto run = deal(server, "Fay", key);
      const auto replay = make_replay(run["time"], kShortGame);
      backdate_run(server.db(), run["run"], 3600);
      games.push_back(submit(run, replay));
    }
    EXPECT_EQ(server.get("/api/v1/games/" + games.back()).data()["status"], "queued");
    server.kill_hard();
    const auto log = server.log();
    for (const auto& game : games) EXPECT_EQ(verdicts_told(log, game), 0) << log;
  }
  const auto first_log = headless::read_file(scratch.dir() / "server.log");
  ServerProcess again(scratch.dir(), {"--workers=2", "--check-cpu-seconds=1"});
  for (const auto& game : games) {
    EXPECT_EQ(wait_for_verdict(again, game)["status"], "verified") << again.log();
  }
  const auto cut_short = wait_for_verdict(again, slow);
  EXPECT_EQ(cut_short["status"], "refused") << cut_short;
  EXPECT_NE(std::string(cut_short.value("reason", "")).find("of CPU"), std::string::npos)
      << cut_short;
  EXPECT_EQ(again.stop(), 0);
  // Both runs' logs (one file, appended): each game's verdict told once.
  const auto log = headless::read_file(scratch.dir() / "server.log");
  for (const auto& game : games) EXPECT_EQ(verdicts_told(log, game), 1) << game << "\n" << log;
  EXPECT_EQ(verdicts_told(log, slow), 1) << log;
  EXPECT_NE(log.find("event=requeued games=1 "), std::string::npos) << log;
}

TEST(ScoresRestart, AGameTheServerCannotCheckWaitsOnTheQueueUntilItCan) {
  Scratch scratch;
  const std::string key = key_for("gus");
  std::string game, replay;
  {
    // The replay names the game's title picture; this server has none to check it with.
    ServerProcess server(scratch.dir(),
                         {"--title-picture=" + (scratch.dir() / "missing.pi").string()});
    const auto run = deal(server, "Gus", key);
    replay = make_replay(run["time"], kShortGame, PEMI2_SPLASH_PI);
    ASSERT_NE(replay_field(replay, "picture"), "none");
    backdate_run(server.db(), run["run"], 3600);
    const auto reply = server.post("/api/v1/runs/" + std::string(run["run"]) + "/games",
                                   json{{"name", "Gus"}, {"key", key}, {"replay", replay}});
    ASSERT_EQ(reply.status, 202) << reply.body;
    game = reply.data()["game"];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (server.log().find("event=check_put_back game=" + game + " ") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(server.log().find("event=check_put_back game=" + game + " "), std::string::npos)
        << server.log();
    EXPECT_EQ(server.get("/api/v1/games/" + game).data()["status"], "queued");
    EXPECT_EQ(server.stop(), 0);
  }
  ServerProcess again(scratch.dir(), {"--title-picture=" PEMI2_SPLASH_PI});
  const auto verdict = wait_for_verdict(again, game);
  EXPECT_EQ(verdict["status"], "verified") << verdict << again.log();
  EXPECT_EQ(verdict["score"], std::stol(replay_field(replay, "score")));
}

}  // namespace
