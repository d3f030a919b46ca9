// What the server keeps: players, runs, the games and their queue. SQLite is the one store
// today (sqlite_store.h); another database comes in behind this same interface.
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

// A game a worker has taken off the queue.
struct TakenGame {
  std::string id;
  std::string replay;
  std::int64_t run_clock = 0;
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
  // Takes the oldest queued game, so that no other worker can.
  virtual std::optional<TakenGame> take_game() = 0;
  // Writes a taken game's verdict, once: false when it was not taken (nothing written).
  virtual bool finish_game(const std::string& id, const Verdict& verdict) = 0;
  // Puts a taken game back on the queue, unjudged (the server could not check it now).
  virtual void release_game(const std::string& id) = 0;
  // Puts games that were taken and never finished (a stop, a crash) back on the queue; how many.
  virtual long requeue_unfinished() = 0;
  virtual long queued_games() = 0;
  virtual std::optional<GameView> find_game(const std::string& id) = 0;
  // A verified game's replay; nothing for any other.
  virtual std::optional<std::string> verified_replay(const std::string& id) = 0;
  virtual TablePage table(const TableQuery& query) = 0;
  // "" when the database answers a trivial query and could take a write within `bound`; else
  // why not, in one line (its file gone, its disk full, locked longer than the bound).
  virtual std::string health_problem(std::chrono::milliseconds bound) = 0;
};

}  // namespace scores
