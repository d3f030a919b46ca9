// A server killed outright (SIGKILL) while games wait and one is being checked: started again
// on the same database, it checks every game exactly once more than none, loses none.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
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

// With PostgreSQL the killed server's lease on the game it was checking must run out (2 s
// here) before the next takes it.
class ScoresSigkill : public testing::TestWithParam<std::string> {};

TEST_P(ScoresSigkill, GamesQueuedOrBeingCheckedAtASigkillAreEachCheckedOnceAfter) {
  Scratch scratch;
  TestDatabase database(GetParam());
  const std::string key = key_for("fay");
  std::vector<std::string> games;
  std::string slow;
  {
    // One worker, kept busy by a game that takes a minute of CPU, so the others wait.
    ServerProcess server(scratch.dir(), database.args({"--workers=1", "--check-cpu-seconds=60",
                                                       "--lease-seconds=2"}));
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
  ServerProcess again(scratch.dir(), database.args({"--workers=2", "--check-cpu-seconds=1"}));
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
  if (!database.postgres()) {
    // SQLite's file is one process's: what it held at the kill is queued again at once.
    EXPECT_NE(log.find("event=requeued games=1 "), std::string::npos) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, ScoresSigkill, testing::Values("sqlite", "postgres"),
                         [](const auto& engine) { return engine.param; });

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

// Eight clients submit 80 games while four workers verify them; the server is killed outright
// a third of the way. Started again, every game it answered 202 for is verified, a game whose
// answer the kill cut off is either there (409 when sent again) or not (202), none is there
// twice, and the tables are what the stored games make them.
TEST(ScoresRestart, ASigkillUnderLoadLosesNothingAndDoublesNothing) {
  Scratch scratch;
  constexpr int kGames = 80, kClients = 8, kKillAfter = 30;
  std::vector<std::string> runs, names, keys;
  std::vector<Reply> replies(kGames);
  std::string replay;
  {
    ServerProcess server(scratch.dir(), {"--workers=4", "--key-rate=1000000"});
    // Daily runs share the day's clock: one replay does for every run.
    for (int i = 0; i < kGames; ++i) {
      names.push_back("Load" + std::to_string(i % 10));
      keys.push_back(key_for("load" + std::to_string(i % 10)));
      const auto run = deal(server, names.back(), keys.back(), "daily");
      runs.push_back(run["run"]);
      if (replay.empty()) replay = make_replay(run["time"], kShortGame);
    }
    sql(server.db(), "UPDATE runs SET dealt_at = dealt_at - 3600");
    std::atomic<int> next{0}, answered{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&] {
        for (int i = next++; i < kGames; i = next++) {
          replies[i] = server.post("/api/v1/runs/" + runs[i] + "/games",
                                   json{{"name", names[i]}, {"key", keys[i]}, {"replay", replay}});
          ++answered;
        }
      });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (answered < kKillAfter && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    server.kill_hard();
    for (auto& client : clients) client.join();
  }
  ServerProcess again(scratch.dir(), {"--workers=4", "--key-rate=1000000"});
  std::vector<std::string> games;
  int cut_off = 0;
  for (int i = 0; i < kGames; ++i) {
    if (replies[i].status == 202) {
      games.push_back(replies[i].data()["game"]);
      continue;
    }
    ASSERT_EQ(replies[i].status, 0) << "game " << i << ": " << replies[i].body;
    // No answer: sent again, it is taken now or was taken before, never twice.
    ++cut_off;
    const auto sent = again.post("/api/v1/runs/" + runs[i] + "/games",
                                 json{{"name", names[i]}, {"key", keys[i]}, {"replay", replay}});
    ASSERT_TRUE(sent.status == 202 || sent.status == 409) << sent.status << " " << sent.body;
    games.push_back(
        sent.status == 202
            ? std::string(sent.data()["game"])
            : sql_text(again.db(), "SELECT id FROM games WHERE run_id = '" + runs[i] + "'"));
  }
  EXPECT_GE(games.size() - static_cast<std::size_t>(cut_off), std::size_t{kKillAfter});
  EXPECT_EQ(sql_number(again.db(), "SELECT COUNT(*) FROM games"), kGames);
  EXPECT_EQ(sql_number(again.db(), "SELECT COUNT(DISTINCT run_id) FROM games"), kGames);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  while (sql_number(again.db(), "SELECT COUNT(*) FROM games WHERE status <> 'verified'") > 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(sql_number(again.db(), "SELECT COUNT(*) FROM games WHERE status = 'verified'"), kGames)
      << again.log();
  for (const auto& game : games) {
    EXPECT_EQ(wait_for_verdict(again, game)["status"], "verified") << game;
  }
  // The tables as the stored games make them: each player's best on each board.
  const std::pair<const char*, const char*> boards[] = {
      {"'all'", "board = 'all'"}, {"'daily/' || r.day", "board LIKE 'daily/%'"}};
  for (const auto& [board, kept] : boards) {
    EXPECT_EQ(
        sql_number(again.db(), std::string("SELECT COUNT(*) FROM (SELECT g.player_id, ") + board +
                                   " AS board, MAX(g.score) AS score FROM games g JOIN runs "
                                   "r ON r.id = g.run_id WHERE g.status = 'verified' GROUP "
                                   "BY 1, 2) made FULL JOIN (SELECT * FROM bests WHERE " +
                                   kept +
                                   ") b USING (player_id, board) WHERE made.score IS NOT "
                                   "b.score"),
        0)
        << board;
  }
  EXPECT_EQ(again.get("/api/v1/tables/all").data()["total"], 10);
  EXPECT_EQ(again.get("/api/v1/tables/latest").data()["total"], kGames);
  EXPECT_EQ(again.stop(), 0);
  // No game told twice over both lives (one whose verdict was written just before the kill
  // may have no line at all).
  const auto log = headless::read_file(scratch.dir() / "server.log");
  for (const auto& game : games) {
    EXPECT_LE(verdicts_told(log, game), 1) << game;
  }
}

}  // namespace
