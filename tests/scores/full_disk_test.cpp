// The database's disk filled up under a running server (a tmpfs of a few MiB, mounted in a
// mount namespace of the server's own): it says so once in its log and on /healthz, tells new
// games to come back (503, Retry-After), keeps serving the tables, and loses no game it took:
// each is verified once the disk has room again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "scores_server.h"

namespace {

using namespace scores_test;
namespace fs = std::filesystem;

// Writes `path` until its disk is full (bounded); the bytes written.
std::size_t fill(const fs::path& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  const std::string chunk(4096, 'x');
  std::size_t written = 0;
  while (written < (std::size_t{256} << 20)) {
    const auto wrote = write(fd, chunk.data(), chunk.size());
    if (wrote <= 0) break;
    written += static_cast<std::size_t>(wrote);
  }
  close(fd);
  return written;
}

// Runs SQL on the database in the server's own mount namespace, with the sqlite3 shell (the
// library would resolve /proc/PID/root to this namespace's root).
void sql_inside(pid_t server, const fs::path& db, const std::string& statement) {
  std::vector<std::string> argv = {"nsenter",
                                   "-t",
                                   std::to_string(server),
                                   "-U",
                                   "-m",
                                   "--preserve-credentials",
                                   "sqlite3",
                                   "-bail",
                                   "-cmd",
                                   ".timeout 30000",
                                   db.string(),
                                   statement};
  const pid_t child = fork();
  if (child == 0) {
    std::vector<char*> raw;
    for (auto& arg : argv) raw.push_back(arg.data());
    raw.push_back(nullptr);
    execvp(raw[0], raw.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("sqlite3 in the server's namespace failed: " + statement);
  }
}

int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The recorded five-round game (some 120 KB of replay), on its own clock.
std::string five_rounds(long& clock) {
  std::string script = headless::read_file(PEMI2_SOURCE_DIR "/tests/data/replays/five_rounds.txt");
  const auto time = script.find("\ntime ") + 1;
  const auto end = script.find('\n', time) + 1;
  clock = std::stol(script.substr(time + 5, end - time - 6));
  script.erase(time, end - time);
  return make_replay(clock, script);
}

TEST(ScoresFullDisk, NewGamesAreToldToComeBackAndNoneTakenIsLost) {
  Scratch scratch;
  const fs::path disk = scratch.dir() / "disk";
  fs::create_directory(disk);
  if (system("unshare -rm true 2>/dev/null") != 0) {
    GTEST_SKIP() << "no mount namespace can be made here (unshare -rm)";
  }
  ServerProcess server(
      scratch.dir(), {"--db=" + (disk / "scores.db").string(), "--workers=1", "--key-rate=1000000"},
      {"unshare", "-rm", "sh", "-c", "mount -t tmpfs -o size=4m tmpfs \"$0\" && exec \"$@\"",
       disk.string()});
  // The server's tmpfs, as seen from here.
  const fs::path seen = "/proc/" + std::to_string(server.pid()) + "/root" + disk.string();
  const fs::path db = disk / "scores.db";
  ASSERT_TRUE(fs::exists(seen / "scores.db")) << server.log();

  // Every daily run of today plays the recorded five-round game's clock, so one replay does
  // for all of them.
  long clock = 0;
  const auto replay = five_rounds(clock);
  sql_inside(
      server.pid(), db,
      "INSERT INTO daily_clocks (day, clock) VALUES (date('now'), " + std::to_string(clock) + ")");
  const auto key = key_for("kim");
  std::vector<std::string> runs;
  for (int i = 0; i < 60; ++i) runs.push_back(deal(server, "Kim", key, "daily")["run"]);
  sql_inside(server.pid(), db, "UPDATE runs SET dealt_at = dealt_at - 3600");
  auto submit = [&](const std::string& run) {
    return server.post("/api/v1/runs/" + run + "/games",
                       json{{"name", "Kim"}, {"key", key}, {"replay", replay}});
  };
  std::vector<std::string> accepted;
  const auto first = submit(runs[0]);
  ASSERT_EQ(first.status, 202) << first.body;
  accepted.push_back(first.data()["game"]);
  ASSERT_EQ(wait_for_verdict(server, accepted[0])["status"], "verified") << server.log();

  ASSERT_GT(fill(seen / "filler"), 0u);
  const auto full = poll_until(server, "/healthz", 503);
  EXPECT_EQ(full.body.rfind("the disk that holds the database is full (", 0), 0u) << full.body;
  std::size_t next = 1;
  Reply refused;
  for (; next < runs.size(); ++next) {
    const auto reply = submit(runs[next]);
    if (reply.status != 202) {
      refused = reply;
      break;
    }
    accepted.push_back(reply.data()["game"]);  // the database still had room for this one
  }
  ASSERT_EQ(refused.status, 503) << refused.body;
  EXPECT_EQ(refused.header("retry-after"), "30");
  // The tables and the games are still read.
  EXPECT_EQ(server.get("/api/v1/tables/all").data()["total"], 1);
  EXPECT_EQ(server.get("/api/v1/games/" + accepted[0]).data()["status"], "verified");
  EXPECT_EQ(occurrences(server.log(), "event=unhealthy reason=\"the disk that holds the database"),
            1)
      << server.log();

  fs::remove(seen / "filler");
  EXPECT_EQ(poll_until(server, "/healthz", 200).body, "ok\n");
  // The game told to come back comes back: nothing of it was kept.
  const auto again = submit(runs[next]);
  ASSERT_EQ(again.status, 202) << again.body;
  accepted.push_back(again.data()["game"]);
  for (const auto& game : accepted) {
    EXPECT_EQ(wait_for_verdict(server, game)["status"], "verified") << game << server.log();
  }
  EXPECT_EQ(server.get("/api/v1/tables/latest").data()["total"], accepted.size());
  EXPECT_EQ(server.stop(), 0);
  EXPECT_EQ(occurrences(server.log(), "event=unhealthy "), 1) << server.log();
  EXPECT_EQ(occurrences(server.log(), "event=healthy "), 1) << server.log();
}

}  // namespace
