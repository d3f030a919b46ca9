// The store's promises, held by both engines alike: names belong to the first key, a game of
// a run is queued once, leases keep a game to one worker until they run out, the first verdict
// stays, the tables rank each player's best, rate buckets fill again with time, and workers
// taking games at once each get a game of their own.
#include "store.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "postgres_cluster.h"
#include "postgres_probe.h"
#include "scores_server.h"

namespace {

using namespace scores_test;
using scores::Lease;
using scores::Store;

class StoreTest : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgres") {
      cluster_ = std::make_unique<PostgresCluster>();
      db_ = cluster_->new_database();
    } else {
      db_ = (scratch_.dir() / "scores.db").string();
    }
    store_ = scores::open_store(db_);
  }

  // A player with a run dealt at 0 and `games` of it queued (ids "<run>-1", "<run>-2", ...).
  std::int64_t queue(const std::string& name, int games, const std::string& kind = "free",
                     const std::string& day = "") {
    const auto player = store_->player_for(name, "key-of-" + name, 0);
    EXPECT_TRUE(player);
    const auto run = "run-" + name;
    store_->add_run({run, kind, *player, 77, day, 0, 1000000});
    for (int i = 1; i <= games; ++i) {
      EXPECT_TRUE(
          store_->add_game({run + "-" + std::to_string(i), run, *player,
                            static_cast<std::uint64_t>(i), "replay " + std::to_string(i), i}));
    }
    return *player;
  }

  static scores::Verdict verified(long score, std::int64_t at = 50) {
    scores::Verdict verdict;
    verdict.verified = true;
    verdict.score = score;
    verdict.round = 3;
    verdict.cpu_seconds = 0.5;
    verdict.finished_at = at;
    return verdict;
  }

  Scratch scratch_;
  std::unique_ptr<PostgresCluster> cluster_;
  std::string db_;
  std::unique_ptr<Store> store_;
};

TEST_P(StoreTest, ANameBelongsToTheKeyThatFirstUsedIt) {
  const auto ann = store_->player_for("Ann", "aaaa", 10);
  ASSERT_TRUE(ann);
  EXPECT_EQ(store_->player_for("Ann", "aaaa", 20), ann);
  EXPECT_EQ(store_->player_for("Ann", "bbbb", 30), std::nullopt);
  const auto named = store_->player_named("Ann");
  ASSERT_TRUE(named);
  EXPECT_EQ(named->first, *ann);
  EXPECT_EQ(named->second, "aaaa");
  EXPECT_EQ(store_->player_named("Bob"), std::nullopt);
  EXPECT_EQ(store_->daily_clock("2027-01-04", 111), 111);
  EXPECT_EQ(store_->daily_clock("2027-01-04", 222), 111);
}

TEST_P(StoreTest, AGameOfARunIsQueuedOnce) {
  const auto player = queue("Ann", 1);
  EXPECT_FALSE(store_->add_game({"another-id", "run-Ann", player, 1, "replay again", 5}));
  EXPECT_EQ(store_->queued_games(), 1);
  const auto view = store_->find_game("run-Ann-1");
  ASSERT_TRUE(view);
  EXPECT_EQ(view->status, "queued");
  EXPECT_EQ(view->name, "Ann");
  EXPECT_EQ(store_->find_run("run-Ann")->clock, 77);
  EXPECT_EQ(store_->find_run("no-run"), std::nullopt);
  EXPECT_THROW(store_->add_run({"run-Ann", "free", player, 1, "", 0, 1}), scores::StoreError);
}

TEST_P(StoreTest, ALeaseKeepsAGameToItsWorkerUntilItRunsOut) {
  queue("Ann", 2);
  const auto a = store_->take_game({"a", 1000, 60});
  const auto b = store_->take_game({"b", 1000, 60});
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->id, "run-Ann-1");  // the oldest first
  EXPECT_EQ(b->id, "run-Ann-2");
  EXPECT_EQ(a->run_clock, 77);
  EXPECT_EQ(a->leased_until, 1060);
  EXPECT_FALSE(store_->take_game({"c", 1059, 60}));
  EXPECT_EQ(store_->find_game("run-Ann-1")->status, "queued");  // taken shows as queued

  EXPECT_TRUE(store_->renew_lease("run-Ann-2", {"b", 1050, 60}));
  EXPECT_FALSE(store_->renew_lease("run-Ann-2", {"c", 1050, 60}));
  // Another process starting now leaves both live leases alone.
  EXPECT_EQ(GetParam() == "postgres" ? store_->requeue_unfinished(1059) : 0, 0);

  // a's ran out, b's was renewed: c takes a's game, and a can no longer renew it.
  const auto c = store_->take_game({"c", 1060, 60});
  ASSERT_TRUE(c);
  EXPECT_EQ(c->id, "run-Ann-1");
  EXPECT_FALSE(store_->take_game({"d", 1100, 60}));
  EXPECT_FALSE(store_->renew_lease("run-Ann-1", {"a", 1061, 60}));
  EXPECT_TRUE(store_->renew_lease("run-Ann-1", {"c", 1061, 60}));

  // Releasing is the holder's alone.
  store_->release_game("run-Ann-2", "a");
  EXPECT_EQ(store_->queued_games(), 0);
  store_->release_game("run-Ann-2", "b");
  EXPECT_EQ(store_->queued_games(), 1);
  EXPECT_EQ(store_->take_game({"d", 1100, 60})->id, "run-Ann-2");

  EXPECT_EQ(store_->requeue_unfinished(5000), 2);
  EXPECT_EQ(store_->queued_games(), 2);
}

TEST_P(StoreTest, TheFirstVerdictStaysWhoeverWritesIt) {
  queue("Ann", 1);
  ASSERT_TRUE(store_->take_game({"slow", 1000, 10}));
  ASSERT_TRUE(store_->take_game({"fast", 1020, 10}));  // slow's lease ran out
  // The worker that lost its lease still judges an unjudged game; the second verdict of the
  // same job changes nothing.
  EXPECT_TRUE(store_->finish_game("run-Ann-1", verified(4000)));
  scores::Verdict other;
  other.reason = "a late, different verdict";
  EXPECT_FALSE(store_->finish_game("run-Ann-1", other));
  EXPECT_FALSE(store_->finish_game("run-Ann-1", verified(9000)));
  const auto view = store_->find_game("run-Ann-1");
  EXPECT_EQ(view->status, "verified");
  EXPECT_EQ(view->score, 4000);
  EXPECT_EQ(view->reason, std::nullopt);
  EXPECT_EQ(store_->table({scores::TableKind::all, ""}).rows.at(0).score, 4000);
  // A judged game is nobody's to renew or take.
  EXPECT_FALSE(store_->renew_lease("run-Ann-1", {"fast", 1021, 10}));
  EXPECT_FALSE(store_->take_game({"late", 9999, 10}));
  EXPECT_EQ(store_->requeue_unfinished(9999), 0);
}

TEST_P(StoreTest, TheTablesRankEachPlayersBest) {
  // Ann: 700 then 900; Bob: 700; Cy: 700 on the daily board; Dee refused.
  queue("Ann", 2);
  queue("Bob", 1);
  queue("Cy", 1, "daily", "2027-01-04");
  queue("Dee", 1);
  const std::map<std::string, long> scores = {
      {"run-Ann-1", 700}, {"run-Ann-2", 900}, {"run-Bob-1", 700}, {"run-Cy-1", 700}};
  for (std::int64_t at = 100; auto game = store_->take_game({"w", at, 60}); ++at) {
    const auto score = scores.find(game->id);
    scores::Verdict refused;
    refused.reason = "the score differs";
    refused.finished_at = at;
    ASSERT_TRUE(store_->finish_game(game->id,
                                    score == scores.end() ? refused : verified(score->second, at)));
  }
  const auto all = store_->table({scores::TableKind::all, ""});
  ASSERT_EQ(all.total, 3);
  std::vector<std::tuple<long, std::string, long>> rows;
  for (const auto& row : all.rows) rows.emplace_back(row.rank, row.name, row.score);
  EXPECT_EQ(rows, (std::vector<std::tuple<long, std::string, long>>{
                      {1, "Ann", 900}, {2, "Bob", 700}, {2, "Cy", 700}}));
  // A page that starts among equal scores ranks its first row by counting.
  const auto second = store_->table({scores::TableKind::all, "", 1, 2});
  ASSERT_EQ(second.rows.size(), 1u);
  EXPECT_EQ(second.rows[0].rank, 2);
  EXPECT_EQ(second.rows[0].game, "run-Cy-1");

  const auto daily = store_->table({scores::TableKind::daily, "2027-01-04"});
  ASSERT_EQ(daily.total, 1);
  EXPECT_EQ(daily.rows[0].name, "Cy");
  const auto latest = store_->table({scores::TableKind::latest, "", 2, 0});
  EXPECT_EQ(latest.total, 4);
  ASSERT_EQ(latest.rows.size(), 2u);
  EXPECT_EQ(latest.rows[0].game, "run-Cy-1");  // the newest verdict first

  // Ann's lesser game ranks where it would among the others' bests.
  const auto lesser = store_->find_game("run-Ann-1");
  EXPECT_EQ(lesser->rank, 1);
  EXPECT_EQ(lesser->of, 3);
  EXPECT_EQ(store_->find_game("run-Bob-1")->rank, 2);
  const auto refused = store_->find_game("run-Dee-1");
  EXPECT_EQ(refused->status, "refused");
  EXPECT_EQ(refused->reason, "the score differs");
  EXPECT_EQ(refused->rank, std::nullopt);
  EXPECT_EQ(store_->verified_replay("run-Ann-2"), "replay 2");
  EXPECT_EQ(store_->verified_replay("run-Dee-1"), std::nullopt);
}

// Workers finish games in any order; of a player's equal scores the one submitted first is
// the best, whichever verdict was written first.
TEST_P(StoreTest, OfEqualScoresTheEarliestSubmittedStaysTheBest) {
  const struct {
    const char* name;
    std::vector<int> finished;  // the games' numbers, in the order their verdicts are written
  } cases[] = {{"Eve", {3, 2, 1}}, {"Fay", {2, 1, 3}}, {"Gil", {1, 3, 2}}};
  for (const auto& [name, finished] : cases) {
    queue(name, 3, "daily", "2027-01-04");
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(store_->take_game({"w", 100, 60}));
    for (const int number : finished) {
      ASSERT_TRUE(store_->finish_game("run-" + std::string(name) + "-" + std::to_string(number),
                                      verified(800, 100 + number)));
    }
  }
  for (const auto* board : {"all", "daily"}) {
    const auto page = std::string(board) == "all"
                          ? store_->table({scores::TableKind::all, ""})
                          : store_->table({scores::TableKind::daily, "2027-01-04"});
    ASSERT_EQ(page.total, 3) << board;
    for (const auto& row : page.rows) {
      EXPECT_EQ(row.game, "run-" + row.name + "-1") << board;
      EXPECT_EQ(row.rank, 1) << board;
    }
  }
}

TEST_P(StoreTest, ARateBucketFillsAgainWithTime) {
  // Three at once, then one a second.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(store_->take_token("address/a", 3, 1, 100), std::nullopt);
  EXPECT_EQ(store_->take_token("address/a", 3, 1, 100), 1);
  EXPECT_EQ(store_->take_token("address/b", 3, 1, 100), std::nullopt);  // a bucket each
  EXPECT_EQ(store_->take_token("address/a", 3, 1, 100.5), 1);
  EXPECT_EQ(store_->take_token("address/a", 3, 1, 101), std::nullopt);
  // A clock that goes back (another server's) gives nothing back.
  EXPECT_EQ(store_->take_token("address/a", 3, 1, 90), 1);
  // A slow rate tells the whole seconds to wait.
  EXPECT_EQ(store_->take_token("key/k", 1, 0.1, 100), std::nullopt);
  EXPECT_EQ(store_->take_token("key/k", 1, 0.1, 102), 8);
  // Long after, the bucket is full again, and no fuller.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(store_->take_token("address/a", 3, 1, 500), std::nullopt);
  EXPECT_EQ(store_->take_token("address/a", 3, 1, 500), 1);
}

TEST_P(StoreTest, WorkersTakingAtOnceEachGetAGameOfTheirOwn) {
  queue("Ann", 60);
  // With PostgreSQL, as separate processes would: two stores, four threads each.
  std::vector<std::unique_ptr<Store>> others;
  if (GetParam() == "postgres") others.push_back(scores::open_store(db_));
  std::mutex mutex;
  std::map<std::string, int> taken;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    Store& store = i % 2 == 1 && !others.empty() ? *others[0] : *store_;
    threads.emplace_back([&, i] {
      const auto worker = "w" + std::to_string(i);
      while (auto game = store.take_game({worker, 1000, 600})) {
        EXPECT_TRUE(store.finish_game(game->id, verified(100 + i)));
        std::lock_guard hold(mutex);
        ++taken[game->id];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(taken.size(), 60u);
  for (const auto& [game, times] : taken) EXPECT_EQ(times, 1) << game;
  EXPECT_EQ(store_->table({scores::TableKind::latest, ""}).total, 60);
}

// The health check answers "" while the database does, one line of why while it cannot (the
// SQLite file taken away, the PostgreSQL server stopped), and "" again once it can.
TEST_P(StoreTest, TheHealthCheckSaysWhenTheDatabaseCannotAnswer) {
  const auto bound = std::chrono::milliseconds(250);
  EXPECT_EQ(store_->health_problem(bound), "");
  const auto moved = db_ + ".moved";
  if (cluster_) {
    cluster_->stop("fast");
  } else {
    std::filesystem::rename(db_, moved);
  }
  const auto problem = store_->health_problem(bound);
  EXPECT_NE(problem, "");
  EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
  if (cluster_) {
    EXPECT_EQ(problem.rfind("cannot reach the database: ", 0), 0u) << problem;
    cluster_->start();
  } else {
    EXPECT_EQ(problem.rfind("the database file " + db_ + " is gone", 0), 0u) << problem;
    std::filesystem::rename(moved, db_);
  }
  EXPECT_EQ(store_->health_problem(bound), "");
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreTest, testing::Values("sqlite", "postgres"),
                         [](const auto& engine) { return engine.param; });

// What only PostgreSQL meets: servers that start at once, a database that restarts or is
// not there.
TEST(PostgresStore, ServersStartingAtOnceMigrateTheDatabaseOnce) {
  PostgresCluster cluster;
  const auto db = cluster.new_database();
  std::vector<std::thread> starting;
  std::atomic<int> opened = 0;
  for (int i = 0; i < 4; ++i) {
    starting.emplace_back([&] {
      try {
        scores::open_store(db);
        ++opened;
      } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
      }
    });
  }
  for (auto& thread : starting) thread.join();
  EXPECT_EQ(opened, 4);
  EXPECT_EQ(pg_number(db, "SELECT COUNT(*) FROM pemi2_schema"), 1);
  EXPECT_EQ(pg_number(db, "SELECT version FROM pemi2_schema"), 3);

  pg_rows(db, "UPDATE pemi2_schema SET version = 999");
  try {
    scores::open_store(db);
    ADD_FAILURE() << "a database of a newer schema was opened";
  } catch (const scores::StoreError& error) {
    EXPECT_STREQ(error.what(),
                 "the database is of schema 999, newer than this pemi2-scores knows (3)");
  }
}

class PostgresRestart : public testing::TestWithParam<std::string> {};

TEST_P(PostgresRestart, TheStoreGoesOnOnceTheDatabaseIsBack) {
  PostgresCluster cluster;
  const auto db = cluster.new_database();
  auto store = scores::open_store(db);
  // Connections in the pool, as a busy server has.
  std::vector<std::thread> busy;
  for (int i = 0; i < 4; ++i) busy.emplace_back([&] { store->queued_games(); });
  for (auto& thread : busy) thread.join();
  const auto player = store->player_for("Ann", "k", 0);
  store->add_run({"r", "free", *player, 1, "", 0, 100});

  cluster.stop(GetParam());
  try {
    store->queued_games();
    ADD_FAILURE() << "a database that is down answered";
  } catch (const scores::StoreUnreachable& error) {
    EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos) << error.what();
  }
  cluster.start();
  // The next call makes a new connection; what was kept before the stop is there.
  EXPECT_TRUE(store->add_game({"g", "r", *player, 1, "x", 5}));
  EXPECT_EQ(store->queued_games(), 1);
  EXPECT_EQ(store->find_run("r")->clock, 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, PostgresRestart, testing::Values("fast", "immediate"),
                         [](const auto& engine) { return engine.param; });

TEST(PostgresStore, ADatabaseThatIsNotThereIsOneLine) {
  PostgresCluster cluster;
  const auto port = cluster.port();
  cluster.stop("fast");
  for (const auto& url : {"postgresql://pemi2@127.0.0.1:" + std::to_string(port) + "/postgres",
                          "postgres://pemi2@127.0.0.1:" + std::to_string(port) + "/postgres"}) {
    try {
      scores::open_store(url);
      ADD_FAILURE() << url;
    } catch (const scores::StoreUnreachable& error) {
      const std::string line = error.what();
      EXPECT_EQ(line.find('\n'), std::string::npos) << line;
      EXPECT_NE(line.find("cannot reach the database: "), std::string::npos) << line;
      EXPECT_NE(line.find("refused"), std::string::npos) << line;
    }
  }
}

// A peer that takes the connection and then says nothing (a hung server, a proxy whose
// database is gone): the check ends at its bound, not at libpq's time-outs of seconds, and
// the password is not in what it says.
TEST(PostgresStore, AHealthCheckOfAPeerThatSaysNothingEndsAtItsBound) {
  const int silent = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(silent, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(silent, 8), 0);  // the kernel completes connections; nobody reads them
  socklen_t size = sizeof address;
  ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &size), 0);
  scores::pg::Probe probe("postgresql://pemi2:hush-hush@127.0.0.1:" +
                          std::to_string(ntohs(address.sin_port)) + "/x?sslmode=disable");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(probe.problem(std::chrono::milliseconds(200)),
              "the database did not accept a connection within 200 ms");
  }
  close(silent);
  const auto refused = probe.problem(std::chrono::milliseconds(200));
  EXPECT_EQ(refused.rfind("cannot reach the database: ", 0), 0u) << refused;
  EXPECT_EQ(refused.find("hush"), std::string::npos) << refused;
}

TEST(StoreUrls, TheLogShowsAUrlWithoutItsPassword) {
  const struct {
    const char* db;
    const char* shown;
  } cases[] = {
      {"/srv/pemi2/scores.db", "/srv/pemi2/scores.db"},
      {"postgresql://pemi2:s3cret@db.example.org/scores",
       "postgresql://pemi2@db.example.org/scores"},
      {"postgres://pemi2:s3c:ret@db:5432/scores?sslmode=verify-full",
       "postgres://pemi2@db:5432/scores?sslmode=verify-full"},
      {"postgresql://pemi2@db/scores", "postgresql://pemi2@db/scores"},
      {"postgresql://db:5432/scores", "postgresql://db:5432/scores"},
      {"postgresql:///scores?host=/run/pg&password=s3cret&sslmode=disable",
       "postgresql:///scores?host=/run/pg&sslmode=disable"},
      {"postgresql://db/scores?password=s3cret", "postgresql://db/scores"},
  };
  for (const auto& [db, shown] : cases) EXPECT_EQ(scores::db_shown(db), shown) << db;
  EXPECT_FALSE(scores::is_postgres_url("postgresql:/x"));
  EXPECT_FALSE(scores::is_postgres_url("scores.db"));
}

}  // namespace
