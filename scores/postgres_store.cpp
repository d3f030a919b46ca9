/*
 * Keeps players, runs, games, boards and rate buckets in PostgreSQL. The store methods that query
 * hand a lambda of SQL to call(), which borrows a connection from the pool, adds a transaction
 * where the kind asks for one, and decides whether a lost connection may be tried again. The
 * constructor migrates the schema before any of them can run. A game goes from 'queued' through
 * 'taken', under a lease, to 'verified' or 'refused'; a verified one may then replace a row of
 * bests, from which ranks and boards are counted. Threads share the pool's idle list and a sweep
 * counter.
 */
#include "postgres_store.h"

#include <atomic>
#include <mutex>
#include <type_traits>
#include <vector>

#include "migrations.h"
#include "postgres_connection.h"
#include "postgres_probe.h"
#include "rate_limiter.h"

namespace scores {
namespace {

using pg::Connection;
using pg::param;
using pg::Result;

// Every server and worker on a database takes this advisory lock to migrate it.
constexpr const char* kMigrationLock = "SELECT pg_advisory_lock(7231164903)";
// The key must be the one the lock was taken with. A session's advisory lock outlives COMMIT, so
// it is released by hand before the connection goes to the pool; an idle connection still holding
// it would block the next server to start.
constexpr const char* kMigrationUnlock = "SELECT pg_advisory_unlock(7231164903)";

// Connections not in use, for whichever thread asks next; made as needed, so that there are
// as many as threads have used the store at once.
class Pool {
 public:
  // Connects to nothing yet: the first take() does.
  explicit Pool(std::string url) : url_(std::move(url)) {}

  // The mutex covers only the idle list. A new connection is made after it is released, so a slow
  // connect holds up no thread that finds or returns one. The caller owns what it gets and must
  // hand it to give_back() or let it be destroyed.
  std::unique_ptr<Connection> take() {
    {
      std::lock_guard hold(mutex_);
      if (!idle_.empty()) {
        auto connection = std::move(idle_.back());
        idle_.pop_back();
        return connection;
      }
    }
    return std::make_unique<Connection>(url_);
  }

  // Takes ownership, and the pointer must not be null. A connection that is not reusable is closed
  // by going out of scope here, which keeps it from the next caller.
  void give_back(std::unique_ptr<Connection> connection) {
    if (!connection->reusable()) return;
    std::lock_guard hold(mutex_);
    idle_.push_back(std::move(connection));
  }

  // One connection found lost: the database went away, and the idle ones with it.
  void forget_idle() {
    // Connections other threads hold are not in the list, so they are untouched; each of those
    // threads meets the loss by itself.
    std::lock_guard hold(mutex_);
    idle_.clear();
  }

 private:
  std::string url_;
  std::mutex mutex_;
  // Holds a connection only while nobody uses it: take() moves it out, so two threads cannot have
  // the same one.
  std::vector<std::unique_ptr<Connection>> idle_;
};

// How a call may be tried again on a fresh connection when the one it had was lost: a read
// always (a snapshot: several reads that see one moment, as a table page and its total); a
// transaction when the connection was lost at its BEGIN (nothing of it ran); a single
// statement that changes nothing more when it runs twice.
enum class Call { read, snapshot, transaction, repeatable };

class PostgresStore final : public Store {
 public:
  // The members are built before the body runs, so migrate() already has its pool. When it throws,
  // no store comes into being on a schema that is not up to date.
  explicit PostgresStore(const std::string& url) : pool_(url), probe_(url) { migrate(); }

  // Claims a free name for this key, or checks who holds it. The insert does nothing when the name
  // exists, and the select, a statement of its own, then reads the holder, even one that a racing
  // caller has just committed under PostgreSQL's default isolation. Of two racing keys, the one
  // stored gets the id and the other gets nothing.
  std::optional<std::int64_t> player_for(const std::string& name, const std::string& key_sha256,
                                         std::int64_t now) override {
    return call(Call::transaction, [&](Connection& db) -> std::optional<std::int64_t> {
      db.exec(
          "INSERT INTO players (name, key_sha256, created_at) VALUES ($1, $2, $3) "
          "ON CONFLICT (name) DO NOTHING",
          {param(name), param(key_sha256), param(now)});
      const auto holder = db.exec("SELECT id, key_sha256 FROM players WHERE name = $1", {name});
      if (holder.rows() != 1) throw StoreError("the database: the player was not added");
      if (holder.text(0, 1) != key_sha256) return std::nullopt;
      return holder.integer(0, 0);
    });
  }

  // Unlike player_for(), this claims nothing. The key's digest comes back with the id, so that the
  // caller can compare it.
  std::optional<std::pair<std::int64_t, std::string>> player_named(
      const std::string& name) override {
    return call(
        Call::read, [&](Connection& db) -> std::optional<std::pair<std::int64_t, std::string>> {
          const auto found = db.exec("SELECT id, key_sha256 FROM players WHERE name = $1", {name});
          if (found.rows() == 0) return std::nullopt;
          return std::pair(found.integer(0, 0), found.text(0, 1));
        });
  }

  // The first draw of a day is kept and later ones are dropped: with 900 stored for a day, a call
  // that brings 1200 leaves the row alone and returns 900. Servers asking at once therefore deal
  // the same clock.
  std::int64_t daily_clock(const std::string& day, std::int64_t drawn) override {
    return call(Call::transaction, [&](Connection& db) {
      db.exec("INSERT INTO daily_clocks (day, clock) VALUES ($1, $2) ON CONFLICT DO NOTHING",
              {day, param(drawn)});
      const auto kept = db.exec("SELECT clock FROM daily_clocks WHERE day = $1", {day});
      if (kept.rows() != 1) throw StoreError("the database: the day's clock was not kept");
      return kept.integer(0, 0);
    });
  }

  void add_run(const Run& run) override {
    call(Call::transaction, [&](Connection& db) {
      // An empty day is stored as NULL, and find_run() turns NULL back into an empty string.
      const auto added = db.exec(
          "INSERT INTO runs (id, kind, player_id, clock, day, dealt_at, expires_at) "
          "VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT DO NOTHING",
          {run.id, run.kind, param(run.player_id), param(run.clock),
           run.day.empty() ? pg::Param() : run.day, param(run.dealt_at), param(run.expires_at)});
      // A conflict is ignored by the statement and shows only as zero changed rows. The exception
      // makes call() roll back, so a run is not reported as dealt when it was not stored.
      if (added.changed() != 1) throw StoreError("the database: the run was not added");
      // call() keeps the body's result in a variable until after COMMIT, so a body must return a
      // value even where nobody reads it.
      return 0;
    });
  }

  std::optional<Run> find_run(const std::string& id) override {
    return call(Call::read, [&](Connection& db) -> std::optional<Run> {
      const auto found = db.exec(
          "SELECT kind, player_id, clock, day, dealt_at, expires_at FROM runs WHERE id = $1", {id});
      if (found.rows() == 0) return std::nullopt;
      return Run{id,
                 found.text(0, 0),
                 found.integer(0, 1),
                 found.integer(0, 2),
                 found.null(0, 3) ? std::string() : found.text(0, 3),
                 found.integer(0, 4),
                 found.integer(0, 5)};
    });
  }

  bool add_game(const NewGame& game) override {
    return call(Call::transaction, [&](Connection& db) {
      // The conflict clause names no column, so a clash on any unique constraint counts as a
      // repeat: the result is false and the game already stored stays as it was.
      return db.exec(
                   "INSERT INTO games (id, run_id, game_no, player_id, replay, status, "
                   "submitted_at) VALUES ($1, $2, $3, $4, $5, 'queued', $6) ON CONFLICT DO "
                   "NOTHING",
                   {game.id, game.run_id, param(static_cast<std::int64_t>(game.game_no)),
                    param(game.player_id), game.replay, param(game.submitted_at)})
                 .changed() == 1;
    });
  }

  std::optional<TakenGame> take_game(const Lease& lease) override {
    // Reckoned from the caller's clock, not the database's. A lease taken at 1000 for 60 seconds
    // ends at 1060: another worker asking with 1059 passes the game over, one asking with 1060 may
    // take it.
    const auto until = lease.now + lease.seconds;
    return call(Call::transaction, [&](Connection& db) -> std::optional<TakenGame> {
      // The oldest game nobody holds, skipping those another worker is claiming right now.
      const auto taken = db.exec(
          "UPDATE games SET status = 'taken', takes = takes + 1, worker = $2, leased_until = $3 "
          "WHERE seq = (SELECT seq FROM games WHERE status IN ('queued', 'taken') AND "
          "(status = 'queued' OR leased_until IS NULL OR leased_until <= $1) ORDER BY seq "
          "LIMIT 1 FOR UPDATE SKIP LOCKED) "
          "RETURNING id, replay, (SELECT clock FROM runs WHERE runs.id = games.run_id)",
          {param(lease.now), lease.worker, param(until)});
      // Either nothing waits, or each waiting game is under a running lease or being claimed at
      // this moment.
      if (taken.rows() == 0) return std::nullopt;
      return TakenGame{taken.text(0, 0), taken.text(0, 1), taken.integer(0, 2), until};
    });
  }

  // False tells the worker that the game is no longer its own: finished, put back, or claimed by
  // another. A lease that has run out can still be renewed as long as none of that has happened.
  // Running it twice sets the same end, hence Call::repeatable.
  bool renew_lease(const std::string& id, const Lease& lease) override {
    return call(Call::repeatable, [&](Connection& db) {
      return db.exec(
                   "UPDATE games SET leased_until = $3 WHERE id = $1 AND status = 'taken' AND "
                   "worker = $2",
                   {id, lease.worker, param(lease.now + lease.seconds)})
                 .changed() == 1;
    });
  }

  // The verdict and the boards change in one transaction, so a game is never seen as verified with
  // its boards not yet updated. Only a 'queued' or 'taken' game is changed: a second verdict finds
  // no row, returns false and leaves the first in place.
  bool finish_game(const std::string& id, const Verdict& verdict) override {
    return call(Call::transaction, [&](Connection& db) {
      // A refused game gets its reason and a NULL score and round, a verified one the reverse.
      // find_game() relies on this: it ranks a game when the score is not NULL.
      const auto finished = db.exec(
          "UPDATE games SET status = $2, reason = $3, score = $4, round = $5, cpu_seconds = $6, "
          "finished_at = $7, leased_until = NULL WHERE id = $1 AND status IN ('queued', "
          "'taken') RETURNING player_id, seq, (SELECT kind FROM runs WHERE runs.id = "
          "games.run_id), (SELECT day FROM runs WHERE runs.id = games.run_id)",
          {id, std::string(verdict.verified ? "verified" : "refused"),
           verdict.verified ? pg::Param() : verdict.reason,
           verdict.verified ? param(static_cast<std::int64_t>(verdict.score)) : pg::Param(),
           verdict.verified ? param(static_cast<std::int64_t>(verdict.round)) : pg::Param(),
           param(verdict.cpu_seconds), param(verdict.finished_at)});
      if (finished.rows() != 1) return false;
      if (!verdict.verified) return true;
      // A daily game counts on two boards, "all" and its day's. The names have to match those that
      // find_game() and table() build, or the scores would be written where nobody looks.
      std::vector<std::string> boards = {"all"};
      if (finished.text(0, 2) == "daily") boards.push_back("daily/" + finished.text(0, 3));
      // For example, with a best of 500 from game 12, a 500 from game 9 replaces it, while a 500
      // from game 15 changes nothing.
      for (const auto& board : boards) {
        // A better score replaces the player's best, and so does an equal one submitted
        // earlier (workers finish games out of the queue's order).
        db.exec(
            "INSERT INTO bests (board, player_id, game_seq, score) VALUES ($1, $2, $3, $4) "
            "ON CONFLICT (board, player_id) DO UPDATE SET game_seq = excluded.game_seq, "
            "score = excluded.score WHERE excluded.score > bests.score OR "
            "(excluded.score = bests.score AND excluded.game_seq < bests.game_seq)",
            {board, finished.text(0, 0), finished.text(0, 1),
             param(static_cast<std::int64_t>(verdict.score))});
      }
      return true;
    });
  }

  // Naming the worker keeps a late release from pulling the game away from somebody who has
  // claimed it since: no row matches then, and nothing happens. The game keeps its seq, and so its
  // place in the queue.
  void release_game(const std::string& id, const std::string& worker) override {
    call(Call::repeatable, [&](Connection& db) {
      db.exec(
          "UPDATE games SET status = 'queued', worker = NULL, leased_until = NULL WHERE id = $1 "
          "AND status = 'taken' AND worker = $2",
          {id, worker});
      return 0;
    });
  }

  // Returns how many games went back; those under a running lease stay with their workers.
  // take_game() would claim the expired ones anyway, but only here do they count in queued_games()
  // again.
  long requeue_unfinished(std::int64_t now) override {
    return call(Call::repeatable, [&](Connection& db) {
      return db
          .exec(
              "UPDATE games SET status = 'queued', worker = NULL, leased_until = NULL "
              "WHERE status = 'taken' AND (leased_until IS NULL OR leased_until <= $1)",
              {param(now)})
          .changed();
    });
  }

  long queued_games() override {
    return call(Call::read, [&](Connection& db) {
      return static_cast<long>(
          db.exec("SELECT COUNT(*) FROM games WHERE status = 'queued'").integer(0, 0));
    });
  }

  std::optional<GameView> find_game(const std::string& id) override {
    // The game, the board's size and the rank come from separate statements. One snapshot for all
    // keeps a game that finishes in between from giving a rank that does not fit the size.
    return call(Call::snapshot, [&](Connection& db) -> std::optional<GameView> {
      const auto found = db.exec(
          "SELECT g.run_id, g.status, p.name, r.kind, r.day, g.reason, g.score, g.round, "
          "g.cpu_seconds, g.player_id FROM games g JOIN runs r ON r.id = g.run_id "
          "JOIN players p ON p.id = g.player_id WHERE g.id = $1",
          {id});
      if (found.rows() == 0) return std::nullopt;
      // NULL columns are skipped, so their fields stay as constructed: no day for a free run, no
      // reason unless refused, no score or round unless verified.
      GameView view;
      view.id = id;
      view.run_id = found.text(0, 0);
      view.status = found.text(0, 1);
      view.name = found.text(0, 2);
      view.kind = found.text(0, 3);
      if (!found.null(0, 4)) view.day = found.text(0, 4);
      if (!found.null(0, 5)) view.reason = found.text(0, 5);
      if (!found.null(0, 6)) view.score = static_cast<long>(found.integer(0, 6));
      if (!found.null(0, 7)) view.round = static_cast<int>(found.integer(0, 7));
      if (!found.null(0, 8)) view.cpu_seconds = found.real(0, 8);
      const auto player = found.integer(0, 9);
      // Whether a worker holds the game is kept inside the store: callers see it as queued until
      // there is a verdict.
      if (view.status == "taken") view.status = "queued";
      if (view.score) {
        // A daily game is ranked among its day's players only, though its score counts on "all" as
        // well. Others' bests of 900, 700 and 700 give a score of 700 rank 2, since only 900 is
        // above it.
        const std::string board = view.kind == "daily" ? "daily/" + view.day : "all";
        view.of = count_on_board(db, board, std::nullopt);
        // A game that is not its player's best ranks where it would among the others' bests.
        view.rank = count_on_board(db, board, *view.score, player) + 1;
      }
      return view;
    });
  }

  // A game that is waiting or refused gives the same empty result as an unknown id.
  std::optional<std::string> verified_replay(const std::string& id) override {
    return call(Call::read, [&](Connection& db) -> std::optional<std::string> {
      const auto found =
          db.exec("SELECT replay FROM games WHERE id = $1 AND status = 'verified'", {id});
      if (found.rows() == 0) return std::nullopt;
      return found.text(0, 0);
    });
  }

  // Rows and total are read in one snapshot, so they agree. The latest games may name a player
  // several times; the other tables hold one best for each player.
  TablePage table(const TableQuery& table) override {
    return call(Call::snapshot, [&](Connection& db) {
      TablePage page;
      const auto limit = param(static_cast<std::int64_t>(table.limit));
      const auto offset = param(static_cast<std::int64_t>(table.offset));
      if (table.kind == TableKind::latest) {
        // The inner select settles the page first, so the joins run for its rows alone. A join
        // need not keep their order, which is why the outer query sorts again.
        const auto rows = db.exec(
            "SELECT p.name, g.score, g.round, g.id, g.submitted_at FROM (SELECT seq FROM games "
            "WHERE status = 'verified' ORDER BY finished_at DESC, seq DESC LIMIT $1 OFFSET $2) "
            "l JOIN games g ON g.seq = l.seq JOIN players p ON p.id = g.player_id "
            "ORDER BY g.finished_at DESC, g.seq DESC",
            {limit, offset});
        // The rank is merely the place in the list here: at offset 40 the first row is 41, and
        // equal scores share nothing.
        for (int i = 0; i < rows.rows(); ++i) {
          page.rows.push_back(
              {table.offset + 1 + i, rows.text(i, 0), static_cast<long>(rows.integer(i, 1)),
               static_cast<int>(rows.integer(i, 2)), rows.text(i, 3), rows.integer(i, 4)});
        }
        page.total = static_cast<long>(
            db.exec("SELECT COUNT(*) FROM games WHERE status = 'verified'").integer(0, 0));
        return page;
      }
      // Each player's best on the board, by score; equal scores share a rank: the place of the
      // first of them, so only a page's first row needs counting.
      const std::string board = table.kind == TableKind::daily ? "daily/" + table.day : "all";
      // Equal scores are sorted by game_seq, the earlier game first. Without that their order
      // would be open, and successive pages could cut a tie differently.
      const auto rows = db.exec(
          "SELECT p.name, b.score, g.round, g.id, g.submitted_at FROM (SELECT score, game_seq, "
          "player_id FROM bests WHERE board = $1 ORDER BY score DESC, game_seq LIMIT $2 OFFSET "
          "$3) b JOIN games g ON g.seq = b.game_seq JOIN players p ON p.id = b.player_id "
          "ORDER BY b.score DESC, b.game_seq",
          {board, limit, offset});
      for (int i = 0; i < rows.rows(); ++i) {
        page.rows.push_back(
            {table.offset + 1 + i, rows.text(i, 0), static_cast<long>(rows.integer(i, 1)),
             static_cast<int>(rows.integer(i, 2)), rows.text(i, 3), rows.integer(i, 4)});
      }
      // Turns places into shared ranks: 900, 700, 700, 600 from offset 0 become 1, 2, 2, 4. It has
      // to go from front to back, because a row in a tie copies the finished rank of the row
      // before it.
      for (std::size_t i = 0; i < page.rows.size(); ++i) {
        auto& row = page.rows[i];
        if (i > 0 && page.rows[i - 1].score == row.score) {
          row.rank = page.rows[i - 1].rank;
        } else if (i == 0 && table.offset > 0) {
          // The tie may have begun on an earlier page. With 900, 700, 700 and offset 2, the row's
          // place is 3, but one best is above 700, so its rank is 2. Player 0 leaves nobody out.
          row.rank = count_on_board(db, board, row.score, 0) + 1;
        }
      }
      page.total = count_on_board(db, board, std::nullopt);
      return page;
    });
  }

  // The same reckoning as RateLimiter::take(), done in one upsert whose row lock makes servers
  // take from a bucket in turn. With a capacity of 60 and one token a second, a bucket at 0.25
  // seen half a second ago has 0.75: refused, and the wait of a quarter second is rounded up to 1.
  std::optional<long> take_token(const std::string& who, double capacity, double per_second,
                                 double now) override {
    return call(Call::transaction, [&](Connection& db) {
      // A bucket lost in a crash costs a caller nothing: this write waits for no disk.
      db.exec("SET LOCAL synchronous_commit = off");
      const auto capacity_text = param(capacity), now_text = param(now);
      // Buckets that have filled up again hold nothing a new one would not.
      if (++takes_since_sweep_ % 10000 == 0) {
        // From empty, a bucket is full after capacity / per_second seconds: 120 tokens at 2 a
        // second take 60, so at 1000 the rows last seen before 940 go. The delete spans all
        // boards, which works because RateLimiter gives each a capacity of sixty seconds' refill.
        db.exec("DELETE FROM rate_buckets WHERE seen_at < $1::float8",
                {param(now - capacity / per_second)});
      }
      // The update reads the row's old values throughout, so the refill is spelled out at each
      // use. `granted` is stored because the tokens left do not tell: 0.4 may be what remains of
      // 1.4 or a refusal. GREATEST keeps a server whose clock is behind from draining the bucket
      // or moving seen_at back.
      const auto taken = db.exec(
          "INSERT INTO rate_buckets (who, tokens, seen_at, granted) VALUES ($1, $2::float8 - "
          "CASE WHEN $2::float8 >= 1 THEN 1 ELSE 0 END, $4::float8, $2::float8 >= 1) "
          "ON CONFLICT (who) DO UPDATE SET "
          "tokens = LEAST($2::float8, rate_buckets.tokens + GREATEST(0, $4::float8 - "
          "rate_buckets.seen_at) * $3::float8) - CASE WHEN LEAST($2::float8, rate_buckets.tokens "
          "+ GREATEST(0, $4::float8 - rate_buckets.seen_at) * $3::float8) >= 1 THEN 1 ELSE 0 "
          "END, "
          "granted = LEAST($2::float8, rate_buckets.tokens + GREATEST(0, $4::float8 - "
          "rate_buckets.seen_at) * $3::float8) >= 1, "
          "seen_at = GREATEST(rate_buckets.seen_at, $4::float8) RETURNING tokens, granted",
          {who, capacity_text, param(per_second), now_text});
      return wait_for_token(taken.boolean(0, 1), taken.real(0, 0), per_second);
    });
  }

  // ScoreApi puts its rate buckets into the store when this is true, so that the limits hold over
  // all servers together.
  bool shared() const override { return true; }

  // On a connection of its own, so that a pool that is all in use does not make it wait.
  std::string health_problem(std::chrono::milliseconds bound) override {
    return probe_.problem(bound);
  }

 private:
  // Runs `body` on a connection of the pool, in a transaction for Call::transaction and
  // Call::snapshot; a connection that was lost is made again once when the call may be tried
  // again.
  template <class Body>
  std::invoke_result_t<Body&, Connection&> call(Call kind, Body&& body) {
    // Two attempts at most: a loss on the second is thrown whatever the kind of call.
    for (int attempt = 0;; ++attempt) {
      bool begun = false;
      std::unique_ptr<Connection> db;
      try {
        db = pool_.take();
        if (kind == Call::transaction) db->exec("BEGIN");
        if (kind == Call::snapshot) db->exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        // Past this point a lost transaction is not repeated: if the connection goes at COMMIT,
        // nobody can tell whether the work was kept, and a second run might apply it twice.
        begun = true;
        auto result = body(*db);
        if (kind == Call::transaction || kind == Call::snapshot) db->exec("COMMIT");
        // Only after COMMIT, so that no connection enters the pool with a transaction open.
        pool_.give_back(std::move(db));
        return result;
      } catch (const StoreUnreachable&) {
        // Otherwise the second attempt could be handed another connection that died along with
        // this one.
        pool_.forget_idle();
        // With no connection at all, connecting itself failed, and that is not tried again.
        const bool again = db && (kind != Call::transaction || !begun);
        if (attempt > 0 || !again) throw;
      } catch (const StoreError&) {
        // Here the statement failed but the connection lives: a ROLLBACK makes it fit for the next
        // caller. If even that fails, the connection is dropped.
        if (db && !db->lost()) {
          try {
            if (kind == Call::transaction || kind == Call::snapshot) db->exec("ROLLBACK");
            pool_.give_back(std::move(db));
          } catch (const StoreError&) {
          }
        }
        // The inner handler has ended by now, so this passes on the error that stopped the body,
        // not one from the ROLLBACK.
        throw;
      }
    }
  }

  // The players on a board, or those of them but `player` (0: none) whose best is above
  // `above`.
  static long count_on_board(Connection& db, const std::string& board, std::optional<long> above,
                             std::int64_t player = 0) {
    // Without `above` the whole board is counted and `player` plays no part. Otherwise only
    // strictly better scores count, so callers add 1 for the rank and ties come out equal.
    if (!above) {
      return static_cast<long>(
          db.exec("SELECT COUNT(*) FROM bests WHERE board = $1", {board}).integer(0, 0));
    }
    return static_cast<long>(
        db.exec("SELECT COUNT(*) FROM bests WHERE board = $1 AND score > $2 AND player_id <> $3",
                {board, param(static_cast<std::int64_t>(*above)), param(player)})
            .integer(0, 0));
  }

  // Every step not yet taken, each in a transaction of its own, under the advisory lock, so
  // that of servers starting at once one migrates and the others then find it done.
  void migrate() {
    // Goes past call(), because the advisory lock belongs to one session and must span several
    // transactions on the same connection.
    auto db = pool_.take();
    // On a failure the connection is dropped, and its transaction and the lock with it.
    db->exec(kMigrationLock);
    {
      db->exec("CREATE TABLE IF NOT EXISTS pemi2_schema (version INTEGER NOT NULL)");
      // Gives a new database its single row, at version 0; on later starts it inserts nothing.
      db->exec("INSERT INTO pemi2_schema SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM pemi2_schema)");
      const auto version =
          static_cast<int>(db->exec("SELECT MAX(version) FROM pemi2_schema").integer(0, 0));
      // Takes the last entry as the newest, so the list of migrations has to be in ascending
      // order.
      const int known = migrations().empty() ? 0 : migrations().back().number;
      if (version > known) {
        throw StoreError("the database is of schema " + std::to_string(version) +
                         ", newer than this pemi2-scores knows (" + std::to_string(known) + ")");
      }
      for (const auto& migration : migrations()) {
        // At version 3 with 5 known, steps 4 and 5 run.
        if (migration.number <= version) continue;
        db->exec("BEGIN");
        db->exec_script(migration.postgres_sql,
                        std::string("cannot migrate (") + migration.name + ")");
        // Within the step's transaction, so the step and its number are kept together or not at
        // all. When step 5 fails, the database stays at 4 and the next start resumes there.
        db->exec("UPDATE pemi2_schema SET version = $1",
                 {param(static_cast<std::int64_t>(migration.number))});
        db->exec("COMMIT");
      }
      db->exec(kMigrationUnlock);
    }
    pool_.give_back(std::move(db));
  }

  Pool pool_;
  pg::Probe probe_;
  // Counts takes over all callers and boards of this process; each 10000th runs the sweep in
  // take_token().
  std::atomic<long> takes_since_sweep_{0};
};

}  // namespace

// Returns only once the schema is up to date, so it waits while another server is migrating.
std::unique_ptr<Store> open_postgres_store(const std::string& url) {
  return std::make_unique<PostgresStore>(url);
}

}  // namespace scores
