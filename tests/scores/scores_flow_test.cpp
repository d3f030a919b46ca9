// A player's way through the server: a run dealt, a game played on its clock, submitted once
// the real time has passed (the run backdated in the database instead of waiting), verified by
// the server's own play, then in the tables, the HTML page and the replay download.
#include <gtest/gtest.h>

#include "scores_server.h"

namespace {

using namespace scores_test;

// On each engine the server keeps its database in.
class ScoresFlow : public testing::TestWithParam<std::string> {};

TEST_P(ScoresFlow, AGenuineGameIsVerifiedAndShownEverywhere) {
  Scratch scratch;
  TestDatabase database(GetParam());
  ServerProcess server(scratch.dir(), database.args({"--workers=2"}));
  const auto info = server.get("/api/v1/info");
  ASSERT_EQ(info.status, 200) << info.body;
  EXPECT_EQ(info.data(), (json{{"server", "pemi2-scores"},
                               {"version", PEMI2_VERSION},
                               {"blank_rate", 56.42},
                               {"leeway_seconds", 5},
                               {"free_run_hours", 6},
                               {"max_body_bytes", 8388608}}));

  // Markup is a legal name: it must be shown as text.
  const std::string name = "<i>Ann & co</i>";
  const auto key = key_for("ann");
  const auto run = deal(server, name, key);
  const std::string id = run["run"];
  EXPECT_EQ(id.size(), 22u);
  EXPECT_EQ(
      id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
      std::string::npos);
  const long clock = run["time"];
  EXPECT_GE(clock, 315532800);   // 1980-01-01
  EXPECT_LE(clock, 2145916799);  // 2037-12-31, which every build's clock holds
  EXPECT_EQ(run["kind"], "free");
  EXPECT_EQ(std::string(run["expires"]).size(), 20u) << run;

  const auto replay = make_replay(clock, kShortGame);
  backdate_run(server.db(), id, 3600);
  const auto submitted = server.post("/api/v1/runs/" + id + "/games",
                                     json{{"name", name}, {"key", key}, {"replay", replay}});
  ASSERT_EQ(submitted.status, 202) << submitted.body;
  const std::string game = submitted.data()["game"];

  const auto verdict = wait_for_verdict(server, game);
  ASSERT_EQ(verdict["status"], "verified") << verdict << server.log();
  EXPECT_EQ(verdict["reason"], nullptr);
  EXPECT_EQ(verdict["score"], std::stol(replay_field(replay, "score")));
  EXPECT_EQ(verdict["round"], std::stoi(replay_field(replay, "round")));
  EXPECT_EQ(verdict["rank"], 1);
  EXPECT_EQ(verdict["of"], 1);
  EXPECT_EQ(verdict["table"], "all");
  EXPECT_EQ(verdict["name"], name);
  EXPECT_EQ(verdict["run"], id);

  for (const auto* table : {"all", "latest"}) {
    const auto rows = server.get(std::string("/api/v1/tables/") + table).data();
    ASSERT_EQ(rows["total"], 1) << table << rows;
    EXPECT_EQ(rows["rows"][0]["game"], game);
    EXPECT_EQ(rows["rows"][0]["name"], name);
    EXPECT_EQ(rows["rows"][0]["score"], verdict["score"]);
    EXPECT_EQ(rows["rows"][0]["rank"], 1);
  }

  const auto page = server.get("/");
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.header("content-security-policy"), "default-src 'self'");
  EXPECT_EQ(page.header("x-content-type-options"), "nosniff");
  EXPECT_NE(page.body.find("<meta name=\"viewport\""), std::string::npos);
  EXPECT_NE(page.body.find("&lt;i&gt;Ann &amp; co&lt;/i&gt;"), std::string::npos) << page.body;
  EXPECT_EQ(page.body.find("<i>Ann"), std::string::npos) << page.body;
  EXPECT_NE(page.body.find("href=\"/play/?watch=" + game + "\">Watch"), std::string::npos);
  EXPECT_NE(page.body.find("href=\"/api/v1/games/" + game + "/replay\">Replay"), std::string::npos);
  const auto style = server.get("/tables.css");
  EXPECT_EQ(style.status, 200);
  EXPECT_EQ(style.header("content-type"), "text/css; charset=utf-8");

  const auto download = server.get("/api/v1/games/" + game + "/replay");
  ASSERT_EQ(download.status, 200);
  EXPECT_EQ(download.body, replay);
  EXPECT_EQ(download.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(download.header("content-disposition"),
            "attachment; filename=\"pemi2-" + game + ".pemi2replay\"");
  // The log line follows the verdict's commit: it is there once the server has stopped.
  EXPECT_EQ(server.stop(), 0) << server.log();
  EXPECT_NE(server.log().find("event=verdict game=" + game + " outcome=verified"),
            std::string::npos)
      << server.log();
}

TEST_P(ScoresFlow, TheDailyRunHasOneClockForEveryoneAndItsOwnTable) {
  Scratch scratch;
  TestDatabase database(GetParam());
  ServerProcess server(scratch.dir(), database.args());
  const auto first = deal(server, "Bo", key_for("bo"), "daily");
  const auto second = deal(server, "Cy", key_for("cy"), "daily");
  EXPECT_EQ(first["time"], second["time"]);
  EXPECT_NE(first["run"], second["run"]);
  EXPECT_EQ(first["kind"], "daily");
  const std::string day = first["day"];
  // It lives to the end of its UTC day, plus the leeway.
  EXPECT_EQ(std::string(first["expires"]).substr(11), "00:00:05Z");
  // Free runs are dealt clocks of their own.
  EXPECT_NE(deal(server, "Bo", key_for("bo"))["time"], first["time"]);

  const auto replay = make_replay(first["time"], kShortGame);
  backdate_run(server.db(), first["run"], 600);
  const auto submitted =
      server.post("/api/v1/runs/" + std::string(first["run"]) + "/games",
                  json{{"name", "Bo"}, {"key", key_for("bo")}, {"replay", replay}});
  ASSERT_EQ(submitted.status, 202) << submitted.body;
  const auto verdict = wait_for_verdict(server, submitted.data()["game"]);
  ASSERT_EQ(verdict["status"], "verified") << verdict << server.log();
  EXPECT_EQ(verdict["table"], "daily/" + day);
  const auto daily = server.get("/api/v1/tables/daily/" + day).data();
  EXPECT_EQ(daily["total"], 1) << daily;
  EXPECT_EQ(server.get("/api/v1/tables/daily/2001-02-03").data()["total"], 0);
  EXPECT_EQ(server.get("/api/v1/tables/daily/2001-02-30").status, 404);
}

INSTANTIATE_TEST_SUITE_P(Engines, ScoresFlow, testing::Values("sqlite", "postgres"),
                         [](const auto& engine) { return engine.param; });

}  // namespace
