// Many processes on one PostgreSQL behave as one server: three pemi2-scores that only answer
// (--workers=0) and four `pemi2-scores work` on loopback. Every game a server accepted is
// judged exactly once and the tables equal what the stored games give, also when a worker is
// killed, stopped or ended mid-game, when PostgreSQL restarts and when a server is killed
// under load.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <thread>

#include "network_cut.h"
#include "postgres_cluster.h"
#include "scores_server.h"
#include "work_process.h"

namespace {

using namespace scores_test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How often `log` tells a verdict for `game`.
int verdicts_told(const std::string& log, const std::string& game) {
  int count = 0;
  const std::string line = " event=verdict game=" + game + " ";
  for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
  return count;
}

// Polls `done` every 50 ms for up to `seconds`; whether it came true.
template <class Done>
bool eventually(Done&& done, int seconds = 120) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

class ManyProcesses : public testing::Test {
 protected:
  void SetUp() override {
    db_ = cluster_.new_database();
    for (int i = 0; i < 3; ++i) start_server(i);
  }

  void start_server(int i) {
    const auto folder = scratch_.dir() / ("server" + std::to_string(i));
    fs::create_directories(folder);
    servers_.push_back(std::make_unique<ServerProcess>(
        folder, std::vector<std::string>{"--db=" + db_, "--workers=0", "--key-rate=100000"}));
  }

  // A worker process with one thread, its lease `lease` seconds, its checks cut at `cpu`
  // seconds; on `db` and started by `prefix` when they are given. A test that wants no lease
  // to run out gives a long one, so that a busy machine's stall cannot end it.
  WorkProcess& start_worker(int cpu = 60, const std::string& db = "",
                            const std::vector<std::string>& prefix = {}, int lease = 2) {
    const auto log = scratch_.dir() / ("worker" + std::to_string(workers_.size()) + ".log");
    workers_.push_back(std::make_unique<WorkProcess>(
        db.empty() ? db_ : db, log,
        std::vector<std::string>{"--workers=1", "--lease-seconds=" + std::to_string(lease),
                                 "--check-cpu-seconds=" + std::to_string(cpu)},
        prefix));
    return *workers_.back();
  }

  std::string all_worker_logs() const {
    std::string logs;
    for (const auto& worker : workers_) logs += worker->log();
    return logs;
  }

  // The server to ask for the n-th request: one of those still up, in turn.
  const ServerProcess& server_for(int n) const {
    return *servers_[static_cast<std::size_t>(n) % servers_.size()];
  }

  // Sends the request to the servers in turn until one answers as `good` says; a server that
  // is down, or a database that is away (503), is asked again (bounded in count and time).
  Reply insist(const std::function<Reply(const ServerProcess&)>& send, int start,
               const std::function<bool(long)>& good) {
    Reply reply;
    for (int attempt = 0; attempt < 600; ++attempt) {
      reply = send(*servers_[static_cast<std::size_t>(start + attempt) % servers_.size()]);
      if (good(reply.status)) return reply;
      if (reply.status != 0 && reply.status != 503 && reply.status != 500) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "no server took it: " << reply.status << " " << reply.body;
    return reply;
  }

  template <class Body>
  void insist_sql(Body&& body) {
    for (int attempt = 0; attempt < 600; ++attempt) {
      try {
        body();
        return;
      } catch (const std::runtime_error&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // PostgreSQL restarting
      }
    }
    ADD_FAILURE() << "the database did not come back";
  }

  // Deals a run to `name` through server `n`, backdates it an hour and sends it a genuine
  // game. The run's id; its one game's id is the database's to tell (an answer may be lost).
  std::string play(const std::string& name, int n, const std::string& script) {
    const auto key = key_for(name);
    const auto dealt = insist(
        [&](const ServerProcess& server) {
          return server.post("/api/v1/runs", json{{"kind", "free"}, {"name", name}, {"key", key}});
        },
        n, [](long status) { return status == 201; });
    const std::string run = dealt.data().value("run", "");
    if (run.empty()) return run;
    const auto replay = make_replay(dealt.data()["time"], script);
    insist_sql([&] {
      pg_rows(db_, "UPDATE runs SET dealt_at = dealt_at - 3600 WHERE id = '" + run + "'");
    });
    // 409: an earlier try was kept, though its answer was lost.
    insist(
        [&](const ServerProcess& server) {
          return server.post("/api/v1/runs/" + run + "/games",
                             json{{"name", name}, {"key", key}, {"replay", replay}});
        },
        n, [](long status) { return status == 202 || status == 409; });
    accepted_.push_back(Clock::now());
    return run;
  }

  // Every run played holds one game, judged; no game is in the database that no run played
  // sent; the verdict of each is told at most once in the workers' logs (a verdict whose commit
  // was cut off is told by none); the all-time table is each player's best of the stored games.
  void expect_each_judged_once(const std::vector<std::string>& runs) {
    ASSERT_TRUE(eventually(
        [&] {
          return pg_number(db_,
                           "SELECT COUNT(*) FROM games WHERE status NOT IN ('verified', "
                           "'refused')") == 0;
        },
        300))
        << all_worker_logs();
    EXPECT_EQ(pg_number(db_, "SELECT COUNT(*) FROM games"), static_cast<long>(runs.size()));
    const auto logs = all_worker_logs();
    for (const auto& run : runs) {
      const auto games = pg_rows(db_, "SELECT id, status FROM games WHERE run_id = '" + run + "'");
      ASSERT_EQ(games.size(), 1u) << run;
      EXPECT_LE(verdicts_told(logs, games[0][0]), 1) << games[0][0] << "\n" << logs;
    }
    // The best of each player's verified games, ties to the earliest, ordered as a table is.
    const auto expected = pg_rows(
        db_,
        "SELECT p.name, g.score, g.id FROM games g JOIN players p ON p.id = g.player_id "
        "WHERE g.status = 'verified' AND g.seq = (SELECT seq FROM games h WHERE h.player_id = "
        "g.player_id AND h.status = 'verified' ORDER BY h.score DESC, h.seq LIMIT 1) "
        "ORDER BY g.score DESC, g.seq");
    const auto table = insist(
        [](const ServerProcess& server) { return server.get("/api/v1/tables/all?limit=100"); }, 0,
        [](long status) { return status == 200; });
    const auto rows = table.data()["rows"];
    ASSERT_EQ(rows.size(), expected.size()) << table.body;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i]["name"], expected[i][0]);
      EXPECT_EQ(rows[i]["score"], std::stol(expected[i][1]));
      EXPECT_EQ(rows[i]["game"], expected[i][2]);
    }
    EXPECT_EQ(table.data()["total"], static_cast<long>(expected.size()));
  }

  PostgresCluster cluster_;
  Scratch scratch_;
  std::string db_;
  std::vector<std::unique_ptr<ServerProcess>> servers_;
  std::vector<std::unique_ptr<WorkProcess>> workers_;
  std::vector<Clock::time_point> accepted_;  // when each game was taken, in order
};

// Games that differ: the click that starts each comes at another blank.
std::string game_script(int i) {
  const int start = 600 + 37 * (i % 9);
  return std::to_string(start) + " 0 0 1\n" + std::to_string(start + 1) + " 0 0 0\n30000 0 0 2\n";
}

const char* const kPlayers[] = {"Ann", "Bob", "Cy", "Dee", "Eve", "Flo"};

TEST_F(ManyProcesses, EveryGameIsJudgedOnceAndTheTablesAddUp) {
  for (int i = 0; i < 4; ++i) start_worker(60, "", {}, 60);
  std::vector<std::string> runs;
  for (int i = 0; i < 30; ++i) runs.push_back(play(kPlayers[i % 6], i, game_script(i)));
  expect_each_judged_once(runs);
  // Nothing went wrong: each game was taken once, by one of the four.
  EXPECT_EQ(pg_number(db_, "SELECT MAX(takes) FROM games"), 1);
  EXPECT_GE(pg_number(db_, "SELECT COUNT(DISTINCT worker) FROM games"), 2);
  for (auto& worker : workers_) {
    worker->signal(SIGTERM);
    EXPECT_EQ(worker->wait(60), 0) << worker->log();
  }
  // The rate limits are the database's: every server counts the same buckets.
  EXPECT_GT(pg_number(db_, "SELECT COUNT(*) FROM rate_buckets WHERE who LIKE 'key/%'"), 0);
}

// A worker that starts before its database waits for it, and then works; asked to stop while
// it waits, it stops.
TEST_F(ManyProcesses, AWorkerStartedBeforeItsDatabaseWaitsForIt) {
  cluster_.stop("fast");
  auto& early = start_worker();
  auto& stopped = start_worker();
  ASSERT_TRUE(eventually([&] {
    return early.log().find("cannot reach the database") != std::string::npos &&
           stopped.log().find("trying again") != std::string::npos;
  })) << early.log();
  stopped.signal(SIGTERM);
  EXPECT_EQ(stopped.wait(60), 0) << stopped.log();
  cluster_.start();
  const auto run = play("Ann", 0, game_script(0));
  expect_each_judged_once({run});
  EXPECT_EQ(verdicts_told(early.log(), pg_rows(db_, "SELECT id FROM games")[0][0]), 1)
      << early.log();
  // One line when it could not reach the database, one when it began, one for the verdict.
  const auto log = early.log();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
}

// A key's runs and an address's requests are counted by the database: what one server gave
// away, another does not give again.
TEST(ManyServers, CountOneCallerOnceWhicheverServerItAsks) {
  Scratch scratch;
  TestDatabase database("postgres");
  std::vector<std::unique_ptr<ServerProcess>> servers;
  for (const auto* name : {"a", "b"}) {
    fs::create_directories(scratch.dir() / name);
    servers.push_back(std::make_unique<ServerProcess>(
        scratch.dir() / name,
        database.args({"--workers=0", "--key-rate=1", "--address-rate=1000000"})));
  }
  const auto key = key_for("kim");
  const auto ask = [&](const ServerProcess& server) {
    return server.post("/api/v1/runs", json{{"kind", "free"}, {"name", "Kim"}, {"key", key}});
  };
  EXPECT_EQ(ask(*servers[0]).status, 201);
  const auto refused = ask(*servers[1]);
  EXPECT_EQ(refused.status, 429) << refused.body;
  EXPECT_GE(std::stol(refused.header("retry-after")), 1);
  EXPECT_EQ(ask(*servers[0]).status, 429);
  // A run dealt by one is the other's to take a game for.
  EXPECT_EQ(servers[1]->get("/api/v1/tables/all").status, 200);
}

// Submits, to a new run of Fay's, a game whose check takes minutes of CPU (cut at the
// workers' limit); waits (bounded) until a worker has taken it. The game's id.
std::string submit_endless(ManyProcesses& test, const ServerProcess& server,
                           const std::string& db) {
  const auto key = key_for("fay");
  const auto run = deal(server, "Fay", key);
  const std::string id = run["run"];
  pg_rows(db,
          "UPDATE runs SET dealt_at = dealt_at - 172800, expires_at = expires_at + 172800 "
          "WHERE id = '" +
              id + "'");
  const auto reply =
      server.post("/api/v1/runs/" + id + "/games",
                  json{{"name", "Fay"}, {"key", key}, {"replay", endless_replay(run["time"])}});
  EXPECT_EQ(reply.status, 202) << reply.body;
  const std::string game = reply.data().value("game", "");
  EXPECT_TRUE(eventually(
      [&] { return pg_number(db, "SELECT takes FROM games WHERE id = '" + game + "'") > 0; }));
  (void)test;
  return game;
}

// A worker whose network to the database fails silently mid-game (nft drops its packets in a
// network namespace of the test's own): its lease runs out, another worker judges the game,
// and once the network is back the first finds the database again by itself.
TEST_F(ManyProcesses, AWorkerCutFromTheDatabaseLosesItsGameAndComesBack) {
  std::unique_ptr<NetworkCut> network;
  try {
    network = std::make_unique<NetworkCut>();
  } catch (const NoNamespaces& why) {
    GTEST_SKIP() << "this system cannot make a network namespace: " << why.what();
  }
  cluster_.listen_also(network->host_address(), network->inside_address());
  const auto far_db = "postgresql://pemi2@" + network->host_address() + ":" +
                      std::to_string(cluster_.port()) + db_.substr(db_.rfind('/'));
  auto& cut_off = start_worker(3, far_db, network->prefix());
  const auto game = submit_endless(*this, server_for(0), db_);
  const auto holder = pg_rows(db_, "SELECT worker FROM games WHERE id = '" + game + "'");
  ASSERT_EQ(holder.size(), 1u);
  // Its name is host/pid/thread.
  std::string pid_part = "/";
  pid_part += std::to_string(cut_off.pid());
  pid_part += '/';
  EXPECT_NE(holder[0][0].find(pid_part), std::string::npos) << holder[0][0];
  network->cut(cluster_.port());
  const auto struck = Clock::now();
  auto& other = start_worker(3);
  ASSERT_TRUE(eventually([&] {
    return pg_number(db_, "SELECT COUNT(*) FROM games WHERE status = 'refused'") == 1;
  })) << cut_off.log()
      << other.log();
  const auto judged = std::chrono::duration<double>(Clock::now() - struck).count();
  EXPECT_EQ(pg_number(db_, "SELECT takes FROM games WHERE id = '" + game + "'"), 2);
  EXPECT_EQ(verdicts_told(other.log(), game), 1) << other.log();
  // The cut worker finds out (libpq's time-outs), says so once, and keeps asking.
  ASSERT_TRUE(eventually([&] { return cut_off.log().find("trying again") != std::string::npos; }))
      << cut_off.log();
  network->mend();
  const auto mended = Clock::now();
  ASSERT_TRUE(eventually([&] {
    return cut_off.log().find("the database answers again") != std::string::npos;
  })) << cut_off.log();
  const auto back = std::chrono::duration<double>(Clock::now() - mended).count();
  EXPECT_EQ(verdicts_told(cut_off.log(), game), 0) << cut_off.log();
  expect_each_judged_once({pg_rows(db_, "SELECT run_id FROM games")[0][0]});
  std::printf(
      "worker cut off: its game judged by another %.1f s after the cut; it found the "
      "database again %.1f s after the network came back\n",
      judged, back);
}

struct MidGame {
  const char* name;
  int signal;
};

// How ctest names each case.
void PrintTo(const MidGame& fault, std::ostream* out) { *out << fault.name; }

class WorkerMidGame : public ManyProcesses, public testing::WithParamInterface<MidGame> {};

// The first worker takes a long game and is then killed, stopped or asked to end.
TEST_P(WorkerMidGame, TheGameIsJudgedOnceAndNothingLateChangesIt) {
  const auto [name, number] = GetParam();
  // Ended, the first keeps its lease to the end: a long one.
  auto& first = start_worker(3, "", {}, number == SIGTERM ? 60 : 2);
  const auto game = submit_endless(*this, server_for(0), db_);
  first.signal(number);
  auto& second = start_worker(3);
  ASSERT_TRUE(eventually([&] {
    return pg_number(db_, "SELECT COUNT(*) FROM games WHERE status = 'refused'") == 1;
  })) << first.log()
      << second.log();
  const auto judged =
      pg_rows(db_, "SELECT reason, takes, worker FROM games WHERE id = '" + game + "'");
  EXPECT_NE(judged[0][0].find("of CPU"), std::string::npos) << judged[0][0];
  if (number == SIGTERM) {
    // Ended, it judges the game it holds first, and stops.
    EXPECT_EQ(first.wait(60), 0) << first.log();
    EXPECT_EQ(verdicts_told(first.log(), game), 1) << first.log();
    EXPECT_EQ(judged[0][1], "1");
  } else {
    // Its lease ran out and the second worker took the game again.
    EXPECT_EQ(judged[0][1], "2");
    EXPECT_EQ(verdicts_told(second.log(), game), 1) << second.log();
  }
  if (number == SIGSTOP) {
    // Let go again, its late verdict changes nothing.
    first.signal(SIGCONT);
    EXPECT_TRUE(eventually([&] {
      return first.log().find(" event=verdict_dropped game=" + game + " ") != std::string::npos;
    })) << first.log();
    EXPECT_EQ(verdicts_told(first.log(), game), 0) << first.log();
    EXPECT_EQ(pg_rows(db_, "SELECT takes, worker FROM games WHERE id = '" + game + "'")[0][0], "2");
  }
  expect_each_judged_once({pg_rows(db_, "SELECT run_id FROM games")[0][0]});
}

INSTANTIATE_TEST_SUITE_P(Signals, WorkerMidGame,
                         testing::Values(MidGame{"killed", SIGKILL}, MidGame{"stopped", SIGSTOP},
                                         MidGame{"ended", SIGTERM}),
                         [](const auto& fault) { return std::string(fault.param.name); });

class UnderLoad : public ManyProcesses, public testing::WithParamInterface<const char*> {};

// Games go on coming to all three servers while PostgreSQL restarts (fast: its clients told;
// immediate: as a crash) or a server is killed; every game a client was told of, and every one
// kept though its answer was lost, is judged once.
TEST_P(UnderLoad, NothingIsLostOrDoubled) {
  const std::string fault = GetParam();
  for (int i = 0; i < 4; ++i) start_worker();
  std::atomic<int> sent = 0;
  std::vector<std::string> runs(24);
  std::thread client([&] {
    for (int i = 0; i < 24; ++i) {
      runs[static_cast<std::size_t>(i)] = play(kPlayers[i % 6], i, game_script(i));
      ++sent;
    }
  });
  ASSERT_TRUE(eventually([&] { return sent >= 8; }));
  const auto struck = Clock::now();
  if (fault == "server-killed") {
    servers_[1]->kill_hard();
  } else {
    cluster_.stop(fault == "postgres-fast" ? "fast" : "immediate");
    // Meanwhile a server says to come back, in one line.
    const auto away = servers_[0]->get("/api/v1/tables/all");
    EXPECT_EQ(away.status, 503) << away.body;
    EXPECT_EQ(away.header("retry-after"), "5");
    EXPECT_EQ(away.data().value("error", ""), "the database is not reachable; try again later");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    cluster_.start();
  }
  client.join();
  expect_each_judged_once(runs);
  // The fault was met, not slept through: someone lost the database, or a server.
  std::string logs = all_worker_logs();
  for (const auto& server : servers_) logs += server->log();
  if (fault == "server-killed") {
    EXPECT_EQ(servers_[1]->stop(), -1);
  } else {
    EXPECT_NE(logs.find("the database"), std::string::npos) << logs;
  }
  const auto recovered = std::chrono::duration<double>(Clock::now() - struck).count();
  // What a player met: the longest wait between two games taken, the fault within it.
  double longest = 0;
  for (std::size_t i = 1; i < accepted_.size(); ++i) {
    longest =
        std::max(longest, std::chrono::duration<double>(accepted_[i] - accepted_[i - 1]).count());
  }
  std::printf(
      "%s: the longest wait between two games taken %.1f s; all 24 judged %.1f s "
      "after the fault\n",
      fault.c_str(), longest, recovered);
}

INSTANTIATE_TEST_SUITE_P(Faults, UnderLoad,
                         testing::Values("postgres-fast", "postgres-immediate", "server-killed"),
                         [](const auto& fault) {
                           std::string name = fault.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
