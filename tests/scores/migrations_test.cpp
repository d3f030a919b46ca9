// The database's schema moves forward by the numbered migrations in scores/migrations/: a
// database left by an older server is brought up to date with what it holds, one of a newer
// server is refused.
#include <gtest/gtest.h>

#include "scores_server.h"
#include "support/tool_run.h"

namespace {

using namespace scores_test;
namespace fs = std::filesystem;

TEST(ScoresMigrations, AnOlderDatabaseKeepsItsGamesAndAnewerOneIsRefused) {
  Scratch scratch;
  const auto db = scratch.dir() / "scores.db";
  // What the first schema's server left: two players, three verified games, one refused.
  sql(db, headless::read_file(fs::path(PEMI2_SOURCE_DIR) / "scores" / "migrations" /
                              "0001_players_runs_games.sql") +
              "PRAGMA user_version = 1;"
              "INSERT INTO players VALUES (1, 'Old', 'aa', 0), (2, 'Older', 'bb', 0);"
              "INSERT INTO runs VALUES ('r1', 'free', 1, 5, NULL, 0, 1),"
              " ('r2', 'daily', 2, 6, '2026-12-31', 0, 1);"
              "INSERT INTO games (seq, id, run_id, game_no, player_id, replay, status, score,"
              " round, submitted_at, finished_at) VALUES"
              " (1, 'g1', 'r1', 1, 1, 'x', 'verified', 500, 2, 10, 11),"
              " (2, 'g2', 'r1', 2, 1, 'x', 'verified', 900, 3, 12, 13),"
              " (3, 'g3', 'r2', 1, 2, 'x', 'verified', 700, 2, 14, 15),"
              " (4, 'g4', 'r2', 2, 2, 'x', 'refused', NULL, NULL, 16, 17);");
  {
    ServerProcess server(scratch.dir());
    const auto all = server.get("/api/v1/tables/all").data();
    ASSERT_EQ(all["total"], 2) << all;
    EXPECT_EQ(all["rows"][0]["game"], "g2");
    EXPECT_EQ(all["rows"][1]["game"], "g3");
    EXPECT_EQ(all["rows"][1]["rank"], 2);
    const auto daily = server.get("/api/v1/tables/daily/2026-12-31").data();
    ASSERT_EQ(daily["total"], 1) << daily;
    EXPECT_EQ(daily["rows"][0]["game"], "g3");
    const auto game = server.get("/api/v1/games/g1").data();
    EXPECT_EQ(game["rank"], 2) << game;  // Old's lesser game ranks below Older's best
    EXPECT_EQ(game["of"], 2);
    EXPECT_EQ(server.get("/api/v1/tables/latest").data()["total"], 3);
  }
  EXPECT_GE(sql_number(db, "PRAGMA user_version"), 2);

  sql(db, "PRAGMA user_version = 999");
  const auto newer =
      tool_run::run(PEMI2_SCORES_BINARY, {"--db=" + db.string(), "--listen=127.0.0.1:0"});
  EXPECT_EQ(newer.status, 1);
  EXPECT_NE(newer.err.find("is of schema 999, newer than this pemi2-scores knows"),
            std::string::npos)
      << newer.err;
}

}  // namespace
