// The JSON tables page by page: every player's best once, ranked; the newest first; pages
// that join up into the whole table; bounds on limit and offset.
#include <gtest/gtest.h>

#include "scores_server.h"

namespace {

using namespace scores_test;

// Plays real games through a server on each engine, waits until every one is judged, then reads
// the ranked table whole and in pages and checks that the two agree. The first test knows its
// scores only from the verdicts, so it checks order, ranks and totals rather than fixed values.
// The second writes players, runs and games straight into a SQLite file before the server starts,
// which gives it exact ties to check ranks against. In both, ranks must count over the whole
// table, not within the page that was asked for.
class ScoresTablesOnEachEngine : public testing::TestWithParam<std::string> {};

TEST_P(ScoresTablesOnEachEngine, PagesJoinUpIntoTheWholeTable) {
  Scratch scratch;
  TestDatabase database(GetParam());
  ServerProcess server(scratch.dir(), database.args({"--workers=4", "--key-rate=1000"}));
  // Five players, the first with two games: the all-time table holds her best only.
  const std::vector<std::string> players = {"Jo", "Jo", "Kit", "Lou", "Max", "Ned"};
  std::vector<std::string> games;
  for (const auto& name : players) {
    const auto run = deal(server, name, key_for(name));
    const auto replay = make_replay(run["time"], kShortGame);
    backdate_run(server.db(), run["run"], 3600);
    const auto reply =
        server.post("/api/v1/runs/" + std::string(run["run"]) + "/games",
                    json{{"name", name}, {"key", key_for(name)}, {"replay", replay}});
    ASSERT_EQ(reply.status, 202) << reply.body;
    games.push_back(reply.data()["game"]);
  }
  // Keyed by game id. Every verdict is awaited here before a table is read, so the totals below
  // cover all six games.
  std::map<std::string, long> scores;
  for (const auto& game : games) {
    const auto verdict = wait_for_verdict(server, game);
    ASSERT_EQ(verdict["status"], "verified") << verdict << server.log();
    scores[game] = verdict["score"];
  }
  // Games were pushed in the order of the players list, so the first two ids are both Jo's.
  const long best_of_jo = std::max(scores[games[0]], scores[games[1]]);

  const auto whole = server.get("/api/v1/tables/all?limit=100").data();
  ASSERT_EQ(whole["total"], 5) << whole;
  ASSERT_EQ(whole["rows"].size(), 5u) << whole;
  // No score equals LONG_MAX, so the first row passes the order check and is expected to have rank
  // 1.
  long last_score = LONG_MAX, last_rank = 0;
  for (std::size_t i = 0; i < whole["rows"].size(); ++i) {
    const auto& row = whole["rows"][i];
    const long score = row["score"];
    const long rank = row["rank"];
    EXPECT_LE(score, last_score) << whole;
    // Equal scores share a rank; otherwise the rank is the place.
    EXPECT_EQ(rank, score == last_score ? last_rank : static_cast<long>(i) + 1) << whole;
    if (row["name"] == "Jo") {
      EXPECT_EQ(score, best_of_jo);
    }
    last_score = score;
    last_rank = rank;
  }
  json joined = json::array();
  // Offsets 0, 2 and 4 give pages of two, two and one rows. The joined rows are compared with
  // their ranks, so a rank counted from the start of a page would fail.
  for (int offset = 0; offset < 6; offset += 2) {
    const auto page =
        server.get("/api/v1/tables/all?limit=2&offset=" + std::to_string(offset)).data();
    EXPECT_EQ(page["total"], 5);
    EXPECT_LE(page["rows"].size(), 2u);
    for (const auto& row : page["rows"]) joined.push_back(row);
  }
  EXPECT_EQ(joined, whole["rows"]);
  // An offset equal to the total is valid and gives an empty array, not an error.
  EXPECT_EQ(server.get("/api/v1/tables/all?offset=5").data()["rows"], json::array());

  // The newest first, all six, ranked by place.
  const auto latest = server.get("/api/v1/tables/latest?limit=3&offset=3").data();
  // Both of Jo's games count here, hence six and not five; skipping three makes the first row's
  // rank 4.
  EXPECT_EQ(latest["total"], 6);
  ASSERT_EQ(latest["rows"].size(), 3u);
  EXPECT_EQ(latest["rows"][0]["rank"], 4);
  const auto newest = server.get("/api/v1/tables/latest?limit=1").data();
  EXPECT_EQ(newest["rows"][0]["at"].get<std::string>().size(), 20u) << newest;

  // 0 and 101 lie just outside the limits of 1 and 100 accepted above. The last three start with a
  // plus sign, a space and a tab, which number parsers such as strtol would let through.
  for (const auto* bad : {"limit=0", "limit=101", "limit=x", "offset=-1", "limit=2.5", "offset=+3",
                          "limit=%209", "limit=%099"}) {
    SCOPED_TRACE(bad);
    const auto reply = server.get(std::string("/api/v1/tables/all?") + bad);
    EXPECT_EQ(reply.status, 400) << reply.body;
  }
  EXPECT_EQ(server.get("/api/v1/tables/weekly").status, 404);

  // The HTML page pages as well.
  const auto html = server.get("/?table=all&offset=0");
  EXPECT_EQ(html.status, 200);
  EXPECT_NE(html.body.find("Kit"), std::string::npos);

  // Four workers, six games: each was taken once and judged once.
  EXPECT_EQ(server.stop(), 0);
  for (const auto& game : games) {
    EXPECT_EQ(sql_number(server.db(), "SELECT takes FROM games WHERE id = '" + game + "'"), 1);
    const auto log = server.log();
    const std::string line = "event=verdict game=" + game + " outcome=verified ";
    EXPECT_NE(log.find(line), std::string::npos);
    // The first and the last match are at the same position only if the line occurs exactly once.
    EXPECT_EQ(log.find(line), log.rfind(line)) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, ScoresTablesOnEachEngine, testing::Values("sqlite", "postgres"),
                         [](const auto& engine) { return engine.param; });

}  // namespace

namespace {

using namespace scores_test;

TEST(ScoresTables, EqualScoresShareARankOnEveryPage) {
  Scratch scratch;
  // A database as an older server left it, with scores set: 900, three of 700, 500.
  std::string games;
  // Sorted, these are 900, 700, 700, 700, 500, so the ranks must be 1, 2, 2, 2, 5: three games
  // share second place and the next one is fifth.
  const long scores[] = {700, 900, 700, 500, 700};
  for (int i = 1; i <= 5; ++i) {
    // Only the first pass creates the tables and sets the schema version; each pass then adds
    // player i with one run and one verified game.
    sql(scratch.dir() / "scores.db",
        (i == 1 ? headless::read_file(std::filesystem::path(PEMI2_SOURCE_DIR) / "scores" /
                                      "migrations" / "0001_players_runs_games.sql") +
                      "PRAGMA user_version = 1;"
                : std::string()) +
            "INSERT INTO players VALUES (" + std::to_string(i) + ", 'P" + std::to_string(i) +
            "', 'k', 0); INSERT INTO runs VALUES ('r" + std::to_string(i) + "', 'free', " +
            std::to_string(i) +
            ", 1, NULL, 0, 1); INSERT INTO games (seq, id, run_id, game_no, "
            "player_id, replay, status, score, round, submitted_at, finished_at) VALUES (" +
            std::to_string(i) + ", 'g" + std::to_string(i) + "', 'r" + std::to_string(i) +
            "', 1, " + std::to_string(i) + ", 'x', 'verified', " + std::to_string(scores[i - 1]) +
            ", 1, 0, 0);");
  }
  ServerProcess server(scratch.dir());
  std::vector<long> ranks;
  std::vector<std::string> order;
  // With one row to a page, no tied game has its equals beside it: the 700 at offset 3 must still
  // come back with rank 2.
  for (int offset = 0; offset < 5; ++offset) {
    const auto page =
        server.get("/api/v1/tables/all?limit=1&offset=" + std::to_string(offset)).data();
    ASSERT_EQ(page["rows"].size(), 1u) << page;
    ranks.push_back(page["rows"][0]["rank"]);
    order.push_back(page["rows"][0]["game"]);
  }
  EXPECT_EQ(ranks, (std::vector<long>{1, 2, 2, 2, 5}));
  // Of equal scores, the earlier game first.
  EXPECT_EQ(order, (std::vector<std::string>{"g2", "g1", "g3", "g5", "g4"}));
  // g5 is fourth in the order, yet asking for the game by itself must give the same shared rank as
  // the table.
  EXPECT_EQ(server.get("/api/v1/games/g5").data()["rank"], 2);
}

}  // namespace
