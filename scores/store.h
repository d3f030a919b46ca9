// What the server keeps: players, runs, the games and their queue, the rate limits' buckets.
// In one SQLite file for one machine (sqlite_store.h), or in PostgreSQL for any number of
// servers and workers (postgres_store.h); open_store picks by the --db it is given.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace scores {

// A store that cannot do what it was asked: one line.
struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// The database cannot be reached now (the connection was lost or refused): worth trying again.
struct StoreUnreachable : StoreError {
  using StoreError::StoreError;
};

struct Run {
  std::string id;
  std::string kind;  // "free" or "daily"
  std::int64_t player_id = 0;
  std::int64_t clock = 0;  // the replay's time line
  std::string day;         // daily runs: YYYY-MM-DD
  std::int64_t dealt_at = 0, expires_at = 0;
};

struct NewGame {
  std::string id, run_id;
  std::int64_t player_id = 0;
  std::uint64_t game_no = 0;
  std::string replay;
  std::int64_t submitted_at = 0;
};

// A game a worker has taken off the queue, leased to it until `leased_until`.
struct TakenGame {
  std::string id;
  std::string replay;
  std::int64_t run_clock = 0;
  std::int64_t leased_until = 0;
};

// Who takes a game, when, and for how long.
struct Lease {
  std::string worker;  // unique among every process on the database
  std::int64_t now = 0, seconds = 120;
};

struct Verdict {
  bool verified = false;
  std::string reason;  // why it was refused
  long score = 0;
  int round = 0;
  double cpu_seconds = 0;
  std::int64_t finished_at = 0;
};

struct GameView {
  std::string id, run_id, status, name, kind, day;
  std::optional<std::string> reason;
  std::optional<long> score;
  std::optional<int> round;
  std::optional<double> cpu_seconds;
  std::optional<long> rank, of;  // verified games: their place in their run's table
};

enum class TableKind { all, latest, daily };

struct TableQuery {
  TableKind kind = TableKind::all;
  std::string day;  // daily
  long limit = 20, offset = 0;
};

struct TableRow {
  long rank = 0;
  std::string name;
  long score = 0;
  int round = 0;
  std::string game;
  std::int64_t at = 0;  // when it was submitted
};

struct TablePage {
  std::vector<TableRow> rows;
  long total = 0;
};

class Store {
 public:
  virtual ~Store() = default;
  // The player who holds `name`, made now for this key when nobody did; nothing when the name
  // belongs to another key.
  virtual std::optional<std::int64_t> player_for(const std::string& name,
                                                 const std::string& key_sha256,
                                                 std::int64_t now) = 0;
  // Who holds `name` and the digest of their key; nothing when nobody does yet.
  virtual std::optional<std::pair<std::int64_t, std::string>> player_named(
      const std::string& name) = 0;
  // The day's clock: the one kept for it, else `drawn`, kept from now on.
  virtual std::int64_t daily_clock(const std::string& day, std::int64_t drawn) = 0;
  virtual void add_run(const Run& run) = 0;
  virtual std::optional<Run> find_run(const std::string& id) = 0;
  // Queues the game; false when that game of its run was submitted before.
  virtual bool add_game(const NewGame& game) = 0;
  // Takes the oldest game that is queued or whose lease ran out, leased to `lease.worker` so
  // that no other worker can take it until the lease ends.
  virtual std::optional<TakenGame> take_game(const Lease& lease) = 0;
  // Moves the lease on to `lease.now + lease.seconds`: false when `lease.worker` no longer holds
  // the game (it ran out and another took it, or it was judged).
  virtual bool renew_lease(const std::string& id, const Lease& lease) = 0;
  // Writes a verdict while the game is unjudged: false, writing nothing, when a verdict was
  // written before (the first stays, whichever worker wrote it).
  virtual bool finish_game(const std::string& id, const Verdict& verdict) = 0;
  // Puts a game `worker` holds back on the queue, unjudged (it cannot be checked now).
  virtual void release_game(const std::string& id, const std::string& worker) = 0;
  // Puts games whose lease ran out before `now` back on the queue; how many. A live lease,
  // another process's, is left alone.
  virtual long requeue_unfinished(std::int64_t now) = 0;
  virtual long queued_games() = 0;
  virtual std::optional<GameView> find_game(const std::string& id) = 0;
  // A verified game's replay; nothing for any other.
  virtual std::optional<std::string> verified_replay(const std::string& id) = 0;
  virtual TablePage table(const TableQuery& query) = 0;
  // A token bucket per `who` (up to `capacity` at once, `per_second` coming back): takes one
  // at `now` (seconds); nothing when it may go ahead, else the whole seconds to wait (>= 1).
  virtual std::optional<long> take_token(const std::string& who, double capacity, double per_second,
                                         double now) = 0;
  // Whether other processes may share this store (so that the rate limits must live in it).
  virtual bool shared() const = 0;
  // "" when the database answers a trivial query and could take a write within `bound`; else
  // why not, in one line (its file gone, its disk full, locked longer than the bound).
  virtual std::string health_problem(std::chrono::milliseconds bound) = 0;
};

// The store `db` names: a postgresql:// or postgres:// URL, else an SQLite file's path.
std::unique_ptr<Store> open_store(const std::string& db);
bool is_postgres_url(const std::string& db);
// `db` as a log line may show it: a URL without its password.
std::string db_shown(const std::string& db);

}  // namespace scores
