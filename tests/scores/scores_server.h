// The score server as its users meet it: a real pemi2-scores process on 127.0.0.1 (a port the
// system picks) over a scratch database (an SQLite file, or a PostgreSQL of the test's own),
// HTTP through libcurl, the database read and changed as an operator would, and replays made
// by the real pemi2.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "postgres_cluster.h"
#include "support/headless_run.h"

namespace scores_test {

using nlohmann::json;

struct Reply {
  long status = 0;
  std::string body;
  std::map<std::string, std::string> headers;  // names in lower case
  json data() const;                           // the body as JSON (null when it is none)
  std::string header(const std::string& name) const;
};

// A folder of its own, removed with everything in it.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

// The database a server under test keeps, by engine: "sqlite", a file in the server's folder
// (its default), or "postgres", a new database on a PostgreSQL cluster of the test's own.
class TestDatabase {
 public:
  explicit TestDatabase(const std::string& engine);
  // The server's arguments: `more`, and --db=URL for PostgreSQL.
  std::vector<std::string> args(std::vector<std::string> more = {}) const;
  bool postgres() const { return cluster_ != nullptr; }

 private:
  std::unique_ptr<PostgresCluster> cluster_;
  std::string url_;
};

class ServerProcess {
 public:
  // Starts pemi2-scores --listen=127.0.0.1:0 --db=<folder>/scores.db with `args` after those
  // (a --db among them wins), and waits (bounded) for its "listening on" line. With a
  // `launcher`, the server's command line follows it (a program that sets things up and then
  // runs it in its own process).
  ServerProcess(const std::filesystem::path& folder, const std::vector<std::string>& args = {},
                const std::vector<std::string>& launcher = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  const std::string& url() const { return url_; }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // The database it serves: the SQLite file's path, or the PostgreSQL URL.
  const std::string& db() const { return db_; }
  std::string log() const;  // standard error so far

  Reply get(const std::string& path) const;
  Reply post(const std::string& path, const std::string& body) const;
  Reply post(const std::string& path, const json& body) const { return post(path, body.dump()); }

  // Ends it with SIGTERM (its exit status) or SIGKILL, waiting boundedly.
  int stop();
  void kill_hard();

 private:
  std::filesystem::path folder_;
  std::string db_;
  std::string log_path_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string url_;
  int out_fd_ = -1;
};

// A request of any method with any headers, by libcurl.
Reply http(const std::string& method, const std::string& url, const std::string& body = "",
           const std::vector<std::string>& headers = {});

// A key as a client makes one: 43 characters of base64url, this one from `seed`.
std::string key_for(const std::string& seed);

// Runs an SQL statement on the server's database (a file's path or a PostgreSQL URL) while it
// serves it.
void sql(const std::string& db, const std::string& statement);
// The first column of the first row a query gives, as a number (0 when none).
long sql_number(const std::string& db, const std::string& query);
// The same, as text ("" when none).
std::string sql_text(const std::string& db, const std::string& query);
// A run made to have been dealt `seconds` earlier, its expiry left as it is.
void backdate_run(const std::string& db, const std::string& run, long seconds);

// A genuine replay of a run with this clock, made by pemi2 --headless --make-replay from an
// input script without a time line (the clock comes from --time).
// With `picture`, the run plays with that title picture beside it, and the replay names it.
std::string make_replay(long clock, const std::string& script, const std::string& picture = "");
// The script of a short game: a click to start, then nothing until the disc is hit (game 1
// ends some 20 to 30 s of the run's time in), then a right click at the results ends the run.
extern const char* const kShortGame;
// Game 2 of a run whose game 1 waits at its results for some six minutes.
extern const char* const kLateGame;

// A replay of a run with this clock that claims a game that never comes: a new game started
// every 700 blanks to the longest replay's last blank, 2^23, so that its check plays all the
// way, in play nearly all the time (minutes of CPU on any machine).
std::string endless_replay(long clock);

// What a replay's header says for `key` ("score", "end", ...).
std::string replay_field(const std::string& replay, const std::string& key);
// The replay with one header line's value replaced.
std::string with_field(const std::string& replay, const std::string& key, const std::string& value);

// Polls GET `path` until its status is `status` (bounded, a minute); the last reply.
Reply poll_until(const ServerProcess& server, const std::string& path, long status);

// Polls GET /api/v1/games/ID until its status is no longer "queued" (bounded); the last reply.
json wait_for_verdict(const ServerProcess& server, const std::string& game,
                      std::chrono::seconds patience = std::chrono::seconds(180));

// Deals a run; the 201's JSON.
json deal(const ServerProcess& server, const std::string& name, const std::string& key,
          const std::string& kind = "free");

}  // namespace scores_test
