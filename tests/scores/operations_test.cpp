// What an operator meets: /healthz that says why the database cannot answer, /metrics that a
// scraper reads (to this machine and --metrics-from only), and a log of logfmt lines.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "exposition.h"
#include "postgres_cluster.h"
#include "scores_server.h"

namespace {

using namespace scores_test;

std::string submit(const ServerProcess& server, const std::string& name, const std::string& key,
                   bool forged) {
  const auto run = deal(server, name, key);
  auto replay = make_replay(run["time"], kShortGame);
  if (forged) replay = with_field(replay, "score", "99999");
  backdate_run(server.db(), run["run"], 3600);
  const auto reply = server.post("/api/v1/runs/" + std::string(run["run"]) + "/games",
                                 json{{"name", name}, {"key", key}, {"replay", replay}});
  EXPECT_EQ(reply.status, 202) << reply.body;
  return reply.data().value("game", "");
}

TEST(ScoresOperations, MetricsCountWhatHappenedAndEveryLogLineIsLogfmt) {
  Scratch scratch;
  ServerProcess server(scratch.dir(), {"--workers=1"});
  const auto healthy = server.get("/healthz");
  EXPECT_EQ(healthy.status, 200);
  EXPECT_EQ(healthy.body, "ok\n");
  EXPECT_EQ(http("HEAD", server.url() + "/healthz").status, 200);
  const auto posted = server.post("/healthz", std::string("{}"));
  EXPECT_EQ(posted.status, 405);
  EXPECT_EQ(posted.header("allow"), "GET, HEAD");

  const auto key = key_for("ivy");
  const auto genuine = submit(server, "Ivy", key, false);
  const auto forged = submit(server, "Ivy", key, true);
  EXPECT_EQ(wait_for_verdict(server, genuine)["status"], "verified");
  EXPECT_EQ(wait_for_verdict(server, forged)["status"], "refused");
  EXPECT_EQ(server.get("/api/v1/%1b]0;owned%07").status, 404);
  EXPECT_EQ(server.get("/api/v1/made-up-path-1").status, 404);

  // A verdict is counted just after it is written: the scrape waits (bounded) for both.
  Reply scraped;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  do {
    scraped = server.get("/metrics");
  } while (scraped.body.find("pemi2_scores_verification_cpu_seconds_count 2\n") ==
               std::string::npos &&
           std::chrono::steady_clock::now() < deadline);
  ASSERT_EQ(scraped.status, 200) << scraped.body;
  EXPECT_EQ(scraped.header("content-type"), "text/plain; version=0.0.4; charset=utf-8");
  std::map<std::string, std::string> types;
  const auto samples = parse_exposition(scraped.body, types);
  const auto counts = check_histograms(samples, types);
  auto value = [&](const std::string& name, const std::map<std::string, std::string>& labels) {
    const auto* sample = find(samples, name, labels);
    EXPECT_NE(sample, nullptr) << name << " " << scraped.body;
    return sample ? sample->value : -1;
  };
  EXPECT_EQ(
      value("pemi2_scores_verifications_total", {{"outcome", "verified"}, {"reason", "none"}}), 1);
  EXPECT_EQ(value("pemi2_scores_verifications_total",
                  {{"outcome", "refused"}, {"reason", "wrong_result"}}),
            1);
  EXPECT_EQ(counts.at("pemi2_scores_verification_cpu_seconds"), 2);
  EXPECT_EQ(value("pemi2_scores_http_responses_total", {{"route", "submit"}, {"class", "2xx"}}), 2);
  EXPECT_EQ(value("pemi2_scores_http_responses_total", {{"route", "runs"}, {"class", "2xx"}}), 2);
  EXPECT_EQ(value("pemi2_scores_http_responses_total", {{"route", "other"}, {"class", "4xx"}}), 2);
  EXPECT_EQ(value("pemi2_scores_http_responses_total", {{"route", "healthz"}, {"class", "2xx"}}),
            2);
  EXPECT_EQ(counts.at("pemi2_scores_http_request_duration_seconds,route=submit"), 2);
  EXPECT_EQ(value("pemi2_scores_queue_games", {}), 0);
  EXPECT_EQ(types["pemi2_scores_queue_games"], "gauge");
  EXPECT_EQ(scraped.body.find("owned"), std::string::npos) << "a client's path made a series";
  EXPECT_EQ(scraped.body.find("made-up"), std::string::npos) << "a client's path made a series";

  EXPECT_EQ(server.stop(), 0);
  // Every line: the time, the level, the event, then key=value pairs, each value bare or quoted.
  static const std::regex line(
      R"(^ts=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ level=(info|warn|error) event=[a-z_]+)"
      R"(( [a-z_]+=("([^"\\]|\\.)*"|[^ "=\\]+))*$)");
  std::istringstream lines(server.log());
  int read = 0;
  for (std::string text; std::getline(lines, text); ++read) {
    EXPECT_TRUE(std::regex_match(text, line)) << text;
  }
  EXPECT_GT(read, 10);
  const auto log = server.log();
  EXPECT_NE(log.find(" event=verdict game=" + forged + " outcome=refused reason=wrong_result "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" event=verdict game=" + genuine + " outcome=verified score="),
            std::string::npos)
      << log;
}

TEST(ScoresOperations, HealthzSaysWhyTheDatabaseCannotAnswer) {
  Scratch scratch;
  ServerProcess server(scratch.dir(), {"--workers=1"});
  ASSERT_EQ(server.get("/healthz").status, 200);

  // Another process holds the write lock: /healthz says so within its bound, a new run is
  // told to come back, and all is well once the lock is given back.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(server.db().c_str(), &other), SQLITE_OK);
  // The server takes the write lock for moments of its own (its worker at the queue, its
  // health probe): wait for such a moment to pass rather than fail on it.
  sqlite3_busy_timeout(other, 10000);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto locked = poll_until(server, "/healthz", 503);
  EXPECT_EQ(locked.status, 503);
  EXPECT_EQ(locked.body, "the database is locked for longer than 250 ms\n");
  EXPECT_EQ(locked.header("retry-after"), "30");
  const auto refused =
      server.post("/api/v1/runs", json{{"kind", "free"}, {"name", "Jo"}, {"key", key_for("jo")}});
  EXPECT_EQ(refused.status, 503) << refused.body;
  EXPECT_EQ(refused.data()["error"], "the server cannot use its database now; try again later");
  EXPECT_EQ(refused.header("retry-after"), "30");
  EXPECT_EQ(server.get("/api/v1/tables/all").status, 200) << "reads wait for no writer";
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(poll_until(server, "/healthz", 200).status, 200);
  EXPECT_EQ(deal(server, "Jo", key_for("jo"))["kind"], "free");

  // The file taken away under the server.
  const auto moved = server.db() + ".moved";
  std::filesystem::rename(server.db(), moved);
  const auto gone = poll_until(server, "/healthz", 503);
  EXPECT_EQ(gone.body.rfind("the database file " + server.db() + " is gone", 0), 0u) << gone.body;
  std::filesystem::rename(moved, server.db());
  EXPECT_EQ(poll_until(server, "/healthz", 200).status, 200);

  EXPECT_EQ(server.stop(), 0);
  const auto log = server.log();
  // Each change told once, however often it was asked.
  auto count = [&](const std::string& text) {
    int n = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("event=unhealthy reason=\"the database is locked"), 1) << log;
  EXPECT_EQ(count("event=unhealthy reason=\"the database file"), 1) << log;
  EXPECT_EQ(count("event=healthy "), 2) << log;
}

// On PostgreSQL the same: /healthz says while the database is down, once, and is well again
// when it is back.
TEST(ScoresOperations, HealthzOnPostgresSaysWhileTheDatabaseIsDown) {
  Scratch scratch;
  PostgresCluster cluster;
  ServerProcess server(scratch.dir(), {"--db=" + cluster.new_database(), "--workers=1"});
  const auto healthy = server.get("/healthz");
  EXPECT_EQ(healthy.status, 200);
  EXPECT_EQ(healthy.body, "ok\n");
  cluster.stop("fast");
  const auto down = poll_until(server, "/healthz", 503);
  EXPECT_EQ(down.status, 503);
  EXPECT_EQ(down.body.rfind("cannot reach the database: ", 0), 0u) << down.body;
  EXPECT_EQ(down.body.find('\n'), down.body.size() - 1) << down.body;
  cluster.start();
  EXPECT_EQ(poll_until(server, "/healthz", 200).status, 200);
  EXPECT_EQ(server.stop(), 0);
  const auto log = server.log();
  EXPECT_NE(log.find("event=unhealthy reason=\"cannot reach the database: "), std::string::npos)
      << log;
  EXPECT_NE(log.find("event=healthy "), std::string::npos) << log;
}

TEST(ScoresOperations, MetricsAreForThisMachineAndTheAddressesNamed) {
  Scratch scratch;
  const std::vector<std::string> from = {"X-Forwarded-For: 203.0.113.9"};
  {
    // Behind a proxy on this machine: a client of the proxy is not this machine.
    ServerProcess server(scratch.dir(), {"--trusted-proxy=127.0.0.1"});
    EXPECT_EQ(http("GET", server.url() + "/metrics").status, 200);
    EXPECT_EQ(http("GET", server.url() + "/metrics", "", from).status, 403);
    EXPECT_EQ(http("GET", server.url() + "/healthz", "", from).status, 200);
  }
  ServerProcess server(scratch.dir(), {"--trusted-proxy=127.0.0.1", "--metrics-from=203.0.113.9"});
  EXPECT_EQ(http("GET", server.url() + "/metrics", "", from).status, 200);
  EXPECT_EQ(http("GET", server.url() + "/metrics", "", {"X-Forwarded-For: 203.0.113.10"}).status,
            403);
}

}  // namespace
