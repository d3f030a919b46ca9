#include "sqlite_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "migrations.h"
#include "rate_limiter.h"
#include "text/terminal_text.h"

namespace scores {
namespace {

// A prepared statement in use: bound, stepped, and reset when it goes out of scope.
class Query {
 public:
  // Borrows the statement, which the store's cache owns and finalizes. Two live Query objects on
  // one statement would overwrite each other's bindings and position, so each must be gone before
  // the same SQL is asked for again.
  Query(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
  // Without the reset the cached statement would stay mid-read, holding its snapshot and refusing
  // new bindings the next time it is used. The status of the reset is ignored because step has
  // already reported any failure.
  ~Query() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  Query& bind(int at, std::int64_t value) {
    check(sqlite3_bind_int64(statement_, at, value));
    return *this;
  }
  Query& bind(int at, double value) {
    check(sqlite3_bind_double(statement_, at, value));
    return *this;
  }
  Query& bind(int at, const std::string& value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so callers may pass temporaries, as
    // finish_game does with the status word.
    check(sqlite3_bind_text(statement_, at, value.data(), static_cast<int>(value.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  Query& bind_null(int at) {
    check(sqlite3_bind_null(statement_, at));
    return *this;
  }
  // True while there is a row; false when done. A constraint broken is `constraint_broken()`.
  bool step() {
    // Rows and completion are ordinary results. A broken constraint also returns false, so a
    // caller to whom it matters has to ask constraint_broken() afterwards; any other status
    // throws.
    const int status = sqlite3_step(statement_);
    if (status == SQLITE_ROW) return true;
    if (status == SQLITE_DONE) return false;
    // Extended result codes are on, and they carry the primary code in the low byte: a unique
    // violation is 2067, and 2067 & 0xff is 19, SQLITE_CONSTRAINT.
    if ((status & 0xff) == SQLITE_CONSTRAINT) {
      constraint_broken_ = true;
      return false;
    }
    throw StoreError(std::string("the database: ") + sqlite3_errmsg(db_));
  }
  bool constraint_broken() const { return constraint_broken_; }
  std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
  double real(int column) const { return sqlite3_column_double(statement_, column); }
  bool null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
  std::string text(int column) const {
    const auto* bytes = sqlite3_column_text(statement_, column);
    // A NULL column reads as an empty string, so callers that must tell the two apart ask null()
    // first. The length is asked for after the text, since fetching the text may convert the
    // value, and it keeps embedded zero bytes.
    return bytes ? std::string(reinterpret_cast<const char*>(bytes),
                               static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                 : std::string();
  }

 private:
  void check(int status) const {
    if (status != SQLITE_OK) throw StoreError(std::string("the database: ") + sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  sqlite3_stmt* statement_;
  bool constraint_broken_ = false;
};

// mutex_ is not recursive: the public methods lock it, and the private helpers they call rely on
// it being held already.
class SqliteStore final : public Store {
 public:
  SqliteStore(const std::string& path) : path_(path) {
    try {
      // The lock comes before the database is opened, so a second process fails here without
      // having touched the file or started a migration.
      take_lock();
      if (sqlite3_open_v2(path.c_str(), &db_,
                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                          nullptr) != SQLITE_OK) {
        fail("cannot open");
      }
      sqlite3_extended_result_codes(db_, 1);
      // The probe connection takes the write lock for a moment in health_problem; up to 5000 ms of
      // waiting lets a request outlast that instead of failing as busy.
      sqlite3_busy_timeout(db_, 5000);
      exec("PRAGMA journal_mode = WAL", "cannot use");
      // FULL: a game answered with 202 is on the disk even if the machine then loses power.
      exec("PRAGMA synchronous = FULL", "cannot use");
      exec("PRAGMA foreign_keys = ON", "cannot use");
      migrate();
      open_probe();
    } catch (...) {
      // A constructor that throws never gets its destructor run, so whatever was opened so far,
      // the lock included, is given back here.
      release();
      throw;
    }
  }
  ~SqliteStore() override { release(); }

  std::optional<std::int64_t> player_for(const std::string& name, const std::string& key_sha256,
                                         std::int64_t now) override {
    std::lock_guard hold(mutex_);
    // The lookup and the insert share one write transaction, so the answer that nobody holds the
    // name still stands when the player is added.
    Transaction transaction(*this);
    std::optional<std::pair<std::int64_t, std::string>> holder;
    {
      auto found = query("SELECT id, key_sha256 FROM players WHERE name = ?1");
      found.bind(1, name);
      if (found.step()) holder = std::pair(found.integer(0), found.text(1));
    }
    if (holder) {
      transaction.commit();
      // The name is taken: the same key digest gets the existing id, a different one gets nothing,
      // and the stored row stays as it is.
      if (holder->second != key_sha256) return std::nullopt;
      return holder->first;
    }
    auto insert = query(
        "INSERT INTO players (name, key_sha256, created_at) VALUES (?1, ?2, ?3) RETURNING id");
    insert.bind(1, name).bind(2, key_sha256).bind(3, now);
    if (!insert.step()) throw StoreError("the database: the player was not added");
    const auto id = insert.integer(0);
    // RETURNING yields its row before the statement has finished. Stepping on to the end keeps
    // COMMIT from meeting a write still in progress.
    while (insert.step()) {
    }
    transaction.commit();
    return id;
  }

  std::optional<std::pair<std::int64_t, std::string>> player_named(
      const std::string& name) override {
    std::lock_guard hold(mutex_);
    auto found = query("SELECT id, key_sha256 FROM players WHERE name = ?1");
    found.bind(1, name);
    if (!found.step()) return std::nullopt;
    return std::pair(found.integer(0), found.text(1));
  }

  std::int64_t daily_clock(const std::string& day, std::int64_t drawn) override {
    std::lock_guard hold(mutex_);
    {
      // The first clock stored for a day wins. If one caller draws 17 and a later one 42, the
      // second insert is ignored and the SELECT below gives 17 to both.
      auto insert = query("INSERT OR IGNORE INTO daily_clocks (day, clock) VALUES (?1, ?2)");
      insert.bind(1, day).bind(2, drawn).step();
    }
    auto kept = query("SELECT clock FROM daily_clocks WHERE day = ?1");
    kept.bind(1, day);
    if (!kept.step()) throw StoreError("the database: the day's clock was not kept");
    return kept.integer(0);
  }

  void add_run(const Run& run) override {
    std::lock_guard hold(mutex_);
    auto insert = query(
        "INSERT INTO runs (id, kind, player_id, clock, day, dealt_at, expires_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    insert.bind(1, run.id).bind(2, run.kind).bind(3, run.player_id).bind(4, run.clock);
    // A run without a day stores NULL rather than an empty string, and find_run turns it back into
    // an empty string.
    if (run.day.empty()) {
      insert.bind_null(5);
    } else {
      insert.bind(5, run.day);
    }
    insert.bind(6, run.dealt_at).bind(7, run.expires_at);
    insert.step();
    if (insert.constraint_broken()) throw StoreError("the database: the run was not added");
  }

  std::optional<Run> find_run(const std::string& id) override {
    std::lock_guard hold(mutex_);
    auto found =
        query("SELECT kind, player_id, clock, day, dealt_at, expires_at FROM runs WHERE id = ?1");
    found.bind(1, id);
    if (!found.step()) return std::nullopt;
    return Run{id,
               found.text(0),
               found.integer(1),
               found.integer(2),
               found.null(3) ? std::string() : found.text(3),
               found.integer(4),
               found.integer(5)};
  }

  bool add_game(const NewGame& game) override {
    std::lock_guard hold(mutex_);
    auto insert = query(
        "INSERT INTO games (id, run_id, game_no, player_id, replay, status, submitted_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, 'queued', ?6)");
    insert.bind(1, game.id).bind(2, game.run_id).bind(3, static_cast<std::int64_t>(game.game_no));
    insert.bind(4, game.player_id).bind(5, game.replay).bind(6, game.submitted_at);
    insert.step();
    // A broken constraint is an answer here, not an error as in add_run: the game was not queued,
    // and the caller learns it from the false.
    return !insert.constraint_broken();
  }

  std::optional<TakenGame> take_game(const Lease& lease) override {
    std::lock_guard hold(mutex_);
    // Choosing the game and marking it taken happen under one write lock, so the row cannot change
    // hands between the SELECT and the UPDATE.
    Transaction transaction(*this);
    std::int64_t seq = 0;
    TakenGame taken;
    {
      // The oldest game nobody holds: queued, or taken on a lease that ran out.
      auto next = query(
          "SELECT g.seq, g.id, g.replay, r.clock FROM games g JOIN runs r ON r.id = g.run_id "
          "WHERE g.seq = (SELECT MIN(seq) FROM (SELECT MIN(seq) AS seq FROM games WHERE status "
          "= 'queued' UNION ALL SELECT MIN(seq) FROM games WHERE status = 'taken' AND "
          "(leased_until IS NULL OR leased_until <= ?1)))");
      next.bind(1, lease.now);
      if (next.step()) {
        seq = next.integer(0);
        taken = {next.text(1), next.text(2), next.integer(3), lease.now + lease.seconds};
      }
    }
    if (seq == 0) {
      transaction.commit();
      return std::nullopt;
    }
    auto take = query(
        "UPDATE games SET status = 'taken', takes = takes + 1, worker = ?2, leased_until = ?3 "
        "WHERE seq = ?1");
    take.bind(1, seq).bind(2, lease.worker).bind(3, taken.leased_until).step();
    transaction.commit();
    return taken;
  }

  bool renew_lease(const std::string& id, const Lease& lease) override {
    std::lock_guard hold(mutex_);
    // The end of the old lease is not checked: a worker that is late may still renew as long as
    // the game is marked taken under its name. Once another worker has it, or it is judged or
    // requeued, no row matches.
    auto renew = query(
        "UPDATE games SET leased_until = ?3 WHERE id = ?1 AND status = 'taken' AND worker = ?2");
    renew.bind(1, id).bind(2, lease.worker).bind(3, lease.now + lease.seconds).step();
    // sqlite3_changes speaks of the connection's latest write, so it has to be read before mutex_
    // is released.
    return sqlite3_changes(db_) == 1;
  }

  bool finish_game(const std::string& id, const Verdict& verdict) override {
    std::lock_guard hold(mutex_);
    Transaction transaction(*this);
    {
      // The status test makes the first verdict final. Queued games are accepted too, so a worker
      // whose game was put back on the queue meanwhile can still deliver its result.
      auto finish = query(
          "UPDATE games SET status = ?2, reason = ?3, score = ?4, round = ?5, cpu_seconds = ?6, "
          "finished_at = ?7, leased_until = NULL WHERE id = ?1 AND status IN ('queued', "
          "'taken')");
      finish.bind(1, id).bind(2, std::string(verdict.verified ? "verified" : "refused"));
      // A verified game has a score and a round but no reason, a refused one the reverse.
      // find_game relies on this when it takes a score as the sign that there is a rank to work
      // out.
      if (verdict.verified) {
        finish.bind_null(3).bind(4, static_cast<std::int64_t>(verdict.score));
        finish.bind(5, static_cast<std::int64_t>(verdict.round));
      } else {
        finish.bind(3, verdict.reason).bind_null(4).bind_null(5);
      }
      finish.bind(6, verdict.cpu_seconds).bind(7, verdict.finished_at).step();
      // Leaving without commit() lets the transaction's destructor roll back; nothing was changed,
      // so nothing is lost.
      if (sqlite3_changes(db_) != 1) return false;
    }
    if (verdict.verified) {
      // Every verified game competes on the board "all", and one from a daily run also on its
      // day's board. These keys must be spelled just as find_game and table() build them.
      std::vector<std::string> boards = {"all"};
      std::int64_t player = 0, seq = 0;
      {
        auto game = query(
            "SELECT g.player_id, g.seq, r.kind, r.day FROM games g JOIN runs r ON r.id = "
            "g.run_id WHERE g.id = ?1");
        game.bind(1, id);
        if (!game.step()) throw StoreError("the database: the game went missing");
        player = game.integer(0);
        seq = game.integer(1);
        if (game.text(2) == "daily") boards.push_back("daily/" + game.text(3));
      }
      for (const auto& board : boards) {
        // A better score replaces the player's best, and so does an equal one submitted
        // earlier (workers finish games out of the queue's order).
        auto best = query(
            "INSERT INTO bests (board, player_id, game_seq, score) VALUES (?1, ?2, ?3, ?4) "
            "ON CONFLICT (board, player_id) DO UPDATE SET game_seq = excluded.game_seq, "
            "score = excluded.score WHERE excluded.score > bests.score OR "
            "(excluded.score = bests.score AND excluded.game_seq < bests.game_seq)");
        best.bind(1, board).bind(2, player).bind(3, seq);
        best.bind(4, static_cast<std::int64_t>(verdict.score)).step();
      }
    }
    transaction.commit();
    return true;
  }

  void release_game(const std::string& id, const std::string& worker) override {
    std::lock_guard hold(mutex_);
    // The worker must match, so a late release cannot take the game from whoever holds it now. The
    // seq is unchanged, so the game returns to its old place in the queue, not to the end.
    auto release = query(
        "UPDATE games SET status = 'queued', worker = NULL, leased_until = NULL WHERE id = ?1 "
        "AND status = 'taken' AND worker = ?2");
    release.bind(1, id).bind(2, worker).step();
  }

  // This process holds the file's lock, so every lease in it is of a process that ended: all
  // go back on the queue, live or not.
  long requeue_unfinished(std::int64_t) override {
    std::lock_guard hold(mutex_);
    query(
        "UPDATE games SET status = 'queued', worker = NULL, leased_until = NULL WHERE status = "
        "'taken'")
        .step();
    return sqlite3_changes(db_);
  }

  std::optional<long> take_token(const std::string& who, double capacity, double per_second,
                                 double now) override {
    std::lock_guard hold(mutex_);
    Transaction transaction(*this);
    // Buckets that have filled up again hold nothing a new one would not.
    if (++takes_since_sweep_ >= 10000) {
      takes_since_sweep_ = 0;
      auto sweep = query("DELETE FROM rate_buckets WHERE seen_at < ?1");
      // The cutoff is the time a bucket with this call's numbers needs to fill from empty: with a
      // capacity of 30 and 0.5 a second that is 60 seconds.
      sweep.bind(1, now - capacity / per_second).step();
    }
    // One statement refills and takes. The column names on the right mean the old values, so the
    // repeated MIN expression gives the same refilled amount each time. With 0.5 a second and 0.4
    // tokens left, one second later there are 0.9: not granted, and 0.9 is kept. After two seconds
    // there are 1.4: granted, leaving 0.4. A new bucket starts full, less the token just taken.
    // MAX on seen_at and on the elapsed time keeps a clock that steps back from draining a bucket
    // or refilling it twice.
    auto take = query(
        "INSERT INTO rate_buckets (who, tokens, seen_at, granted) VALUES (?1, ?2 - 1, ?4, 1) "
        "ON CONFLICT (who) DO UPDATE SET "
        "tokens = MIN(?2, tokens + MAX(0, ?4 - seen_at) * ?3) - "
        "(MIN(?2, tokens + MAX(0, ?4 - seen_at) * ?3) >= 1), "
        "granted = (MIN(?2, tokens + MAX(0, ?4 - seen_at) * ?3) >= 1), "
        "seen_at = MAX(seen_at, ?4) RETURNING tokens, granted");
    take.bind(1, who).bind(2, capacity).bind(3, per_second).bind(4, now);
    if (!take.step()) throw StoreError("the database: the rate bucket was not kept");
    const double tokens = take.real(0);
    const bool granted = take.integer(1) != 0;
    // Runs the RETURNING statement to its end before the commit, as in player_for.
    while (take.step()) {
    }
    transaction.commit();
    return wait_for_token(granted, tokens, per_second);
  }

  // The lock file keeps other processes out, so rate limits need not live in this store to be
  // shared.
  bool shared() const override { return false; }

  long queued_games() override {
    std::lock_guard hold(mutex_);
    auto count = query("SELECT COUNT(*) FROM games WHERE status = 'queued'");
    count.step();
    return static_cast<long>(count.integer(0));
  }

  std::optional<GameView> find_game(const std::string& id) override {
    std::lock_guard hold(mutex_);
    GameView view;
    std::int64_t player = 0;
    {
      auto found = query(
          "SELECT g.run_id, g.status, p.name, r.kind, r.day, g.reason, g.score, g.round, "
          "g.cpu_seconds, g.player_id FROM games g JOIN runs r ON r.id = g.run_id "
          "JOIN players p ON p.id = g.player_id WHERE g.id = ?1");
      found.bind(1, id);
      if (!found.step()) return std::nullopt;
      view.id = id;
      view.run_id = found.text(0);
      view.status = found.text(1);
      view.name = found.text(2);
      view.kind = found.text(3);
      if (!found.null(4)) view.day = found.text(4);
      if (!found.null(5)) view.reason = found.text(5);
      if (!found.null(6)) view.score = static_cast<long>(found.integer(6));
      if (!found.null(7)) view.round = static_cast<int>(found.integer(7));
      if (!found.null(8)) view.cpu_seconds = found.real(8);
      player = found.integer(9);
    }
    // Being taken is a detail of the queue; a viewer sees such a game as still queued.
    if (view.status == "taken") view.status = "queued";
    if (view.score) {
      const std::string board = view.kind == "daily" ? "daily/" + view.day : "all";
      view.of = count_on_board(board, std::nullopt);
      // A game that is not its player's best ranks where it would among the others' bests.
      view.rank = count_on_board(board, *view.score, player) + 1;
    }
    return view;
  }

  std::optional<std::string> verified_replay(const std::string& id) override {
    std::lock_guard hold(mutex_);
    auto found = query("SELECT replay FROM games WHERE id = ?1 AND status = 'verified'");
    found.bind(1, id);
    if (!found.step()) return std::nullopt;
    return found.text(0);
  }

  std::string health_problem(std::chrono::milliseconds bound) override {
    // The path is looked up afresh, because an open connection would go on working with a file
    // that has been deleted or replaced. These first checks need no mutex: path_, file_ and
    // folder_ do not change after construction.
    struct stat now {};
    if (stat(path_.c_str(), &now) != 0) {
      return "the database file " + host::terminal_safe(path_) +
             " is gone: " + std::strerror(errno);
    }
    if (now.st_dev != file_.st_dev || now.st_ino != file_.st_ino) {
      return "the database file " + host::terminal_safe(path_) + " is another file than it was";
    }
    struct statvfs disk {};
    if (statvfs(folder_.c_str(), &disk) == 0) {
      // Blocks open to ordinary users times the fragment size: 200 blocks of 4096 bytes are
      // 819200, below the limit of 1048576, and are reported as 800 KiB. If statvfs itself fails,
      // this check is passed over.
      const auto free_bytes = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
      if (free_bytes < kLeastFreeBytes) {
        return "the disk that holds the database is full (" + std::to_string(free_bytes >> 10) +
               " KiB free)";
      }
    }
    // On a connection of its own, so that it waits for no request: the write lock taken and
    // given back, nothing written.
    std::lock_guard hold(probe_mutex_);
    sqlite3_busy_timeout(probe_, static_cast<int>(bound.count()));
    char* message = nullptr;
    const int status =
        sqlite3_exec(probe_, "BEGIN IMMEDIATE; SELECT COUNT(*) FROM players WHERE id = 1; ROLLBACK",
                     nullptr, nullptr, &message);
    // Copied before the ROLLBACK below, which would replace the connection's error message.
    std::string why = message ? message : sqlite3_errmsg(probe_);
    sqlite3_free(message);
    if (status == SQLITE_OK) return "";
    // sqlite3_exec stops at the first statement that fails, so a failed SELECT would leave the
    // transaction open and the write lock held. If BEGIN was what failed, this ROLLBACK merely
    // errs and its result is ignored.
    sqlite3_exec(probe_, "ROLLBACK", nullptr, nullptr, nullptr);
    if ((status & 0xff) == SQLITE_BUSY || (status & 0xff) == SQLITE_LOCKED) {
      return "the database is locked for longer than " + std::to_string(bound.count()) + " ms";
    }
    return "the database does not answer: " + why;
  }

  TablePage table(const TableQuery& table) override {
    std::lock_guard hold(mutex_);
    TablePage page;
    if (table.kind == TableKind::latest) {
      // The inner query picks the page from games alone, and the joins then run for just those
      // rows. The order is repeated outside because a join does not promise to keep that of its
      // subquery.
      auto rows = query(
          "SELECT p.name, g.score, g.round, g.id, g.submitted_at FROM (SELECT seq FROM games "
          "WHERE status = 'verified' ORDER BY finished_at DESC, seq DESC LIMIT ?1 OFFSET ?2) l "
          "JOIN games g ON g.seq = l.seq JOIN players p ON p.id = g.player_id "
          "ORDER BY g.finished_at DESC, g.seq DESC");
      rows.bind(1, static_cast<std::int64_t>(table.limit));
      rows.bind(2, static_cast<std::int64_t>(table.offset));
      // Here the rank is simply the place in the list, so equal scores do not share one: with an
      // offset of 20 the first row is 21.
      for (long place = table.offset + 1; rows.step(); ++place) {
        page.rows.push_back({place, rows.text(0), static_cast<long>(rows.integer(1)),
                             static_cast<int>(rows.integer(2)), rows.text(3), rows.integer(4)});
      }
      auto total = query("SELECT COUNT(*) FROM games WHERE status = 'verified'");
      total.step();
      page.total = static_cast<long>(total.integer(0));
      return page;
    }
    // Each player's best on the board, by score; equal scores share a rank: the place of the
    // first of them, so only a page's first row needs counting.
    const std::string board = table.kind == TableKind::daily ? "daily/" + table.day : "all";
    auto rows = query(
        "SELECT p.name, b.score, g.round, g.id, g.submitted_at FROM (SELECT score, game_seq, "
        "player_id FROM bests WHERE board = ?1 ORDER BY score DESC, game_seq LIMIT ?2 OFFSET ?3) "
        "b JOIN games g ON g.seq = b.game_seq JOIN players p ON p.id = b.player_id "
        "ORDER BY b.score DESC, b.game_seq");
    rows.bind(1, board);
    rows.bind(2, static_cast<std::int64_t>(table.limit));
    rows.bind(3, static_cast<std::int64_t>(table.offset));
    for (long place = table.offset + 1; rows.step(); ++place) {
      const auto score = static_cast<long>(rows.integer(1));
      page.rows.push_back({place, rows.text(0), score, static_cast<int>(rows.integer(2)),
                           rows.text(3), rows.integer(4)});
    }
    // Scores 900, 800, 800, 700 get ranks 1, 2, 2, 4. A page that starts at the second 800 cannot
    // see the first, so its first row is counted instead: one best lies above 800, giving rank 2.
    // Rows that follow a different score keep the place they were given.
    for (std::size_t i = 0; i < page.rows.size(); ++i) {
      auto& row = page.rows[i];
      if (i > 0 && page.rows[i - 1].score == row.score) {
        row.rank = page.rows[i - 1].rank;
      } else if (i == 0 && table.offset > 0) {
        row.rank = count_on_board(board, row.score, 0) + 1;
      }
    }
    page.total = count_on_board(board, std::nullopt);
    return page;
  }

 private:
  // BEGIN IMMEDIATE ... COMMIT, rolled back when left without commit().
  class Transaction {
   public:
    explicit Transaction(SqliteStore& store) : store_(store) {
      // IMMEDIATE takes the write lock at the start, so a transaction cannot read first and then
      // find itself unable to write. SQLite does not nest BEGIN, so a method holding one
      // Transaction must not open another.
      store_.exec("BEGIN IMMEDIATE", "cannot write to");
    }
    ~Transaction() {
      // Calls SQLite directly rather than through exec, which throws, since an exception leaving a
      // destructor would end the process.
      if (!done_) sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
      store_.exec("COMMIT", "cannot write to");
      // Set after the COMMIT has succeeded; if that throws, the destructor still rolls back.
      done_ = true;
    }

   private:
    SqliteStore& store_;
    bool done_ = false;
  };

  // The players on a board, or those of them but `player` (0: none) whose best is above
  // `above`.
  long count_on_board(const std::string& board, std::optional<long> above,
                      std::int64_t player = 0) {
    // Two statements, so that each is one range of the index.
    auto count = above ? query(
                             "SELECT COUNT(*) FROM bests WHERE board = ?1 AND score > ?2 "
                             "AND player_id <> ?3")
                       : query("SELECT COUNT(*) FROM bests WHERE board = ?1");
    // Expects mutex_ to be held by the caller. The third parameter exists in just one of the two
    // statements, so it is bound only when `above` is given.
    count.bind(1, board);
    if (above) count.bind(2, static_cast<std::int64_t>(*above)).bind(3, player);
    count.step();
    return static_cast<long>(count.integer(0));
  }

  // Below so much room on its disk the database counts as full: a game and its verdict, with
  // the write-ahead log's growth, take some tens of KiB.
  static constexpr std::uint64_t kLeastFreeBytes = std::uint64_t{1} << 20;

  void open_probe() {
    // Remembers the file's device and inode for health_problem to compare with. This runs after
    // the main connection has created and migrated the file, so it exists and has the players
    // table the probe reads.
    if (stat(path_.c_str(), &file_) != 0) {
      throw StoreError("cannot find the database " + host::terminal_safe(path_) + ": " +
                       std::strerror(errno));
    }
    // Made absolute first, because a bare "scores.db" has an empty parent path, which statvfs
    // could not look up.
    folder_ = std::filesystem::absolute(std::filesystem::path(path_)).parent_path().string();
    if (sqlite3_open_v2(path_.c_str(), &probe_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      fail("cannot open");
    }
  }

  void release() {
    if (probe_) sqlite3_close(probe_);
    probe_ = nullptr;
    // Statements go before their connection: sqlite3_close refuses to close one that still has
    // unfinalized statements.
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    statements_.clear();
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    // Closing the descriptor drops the lock, so it comes last, when both connections are closed
    // and another process may move in. The resets to null and -1 make a second release harmless.
    if (lock_fd_ >= 0) close(lock_fd_);
    lock_fd_ = -1;
  }

  Query query(const char* sql) {
    // The cache goes by the pointer, not the text, so `sql` must be a string literal or something
    // else that keeps its address and content as long as the store lives. A reused buffer would
    // bring back the statement of its former text. A failed prepare leaves a null entry, which is
    // tried again at the next call.
    auto& statement = statements_[sql];
    if (!statement && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement,
                                         nullptr) != SQLITE_OK) {
      throw StoreError(std::string("the database: ") + sqlite3_errmsg(db_));
    }
    return Query(db_, statement);
  }

  void exec(const char* sql, const char* what) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
      const std::string reason = message ? message : sqlite3_errmsg(db_);
      sqlite3_free(message);
      throw StoreError(std::string(what) + " the database " + host::terminal_safe(path_) + ": " +
                       reason);
    }
  }

  [[noreturn]] void fail(const char* what) {
    // sqlite3_open_v2 leaves the handle null when it could not allocate one, and then there is no
    // connection to ask for a message.
    const std::string reason = db_ ? sqlite3_errmsg(db_) : "out of memory";
    throw StoreError(std::string(what) + " the database " + host::terminal_safe(path_) + ": " +
                     reason);
  }

  void take_lock() {
    const std::string lock_path = path_ + ".lock";
    // O_CLOEXEC keeps programs this process starts from inheriting the descriptor, and with it the
    // lock, past the server's own end.
    lock_fd_ = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd_ < 0) {
      throw StoreError("cannot open " + host::terminal_safe(lock_path) + ": " +
                       std::strerror(errno));
    }
    // The lock belongs to the open descriptor, not to the file's presence, so the kernel drops it
    // even after a crash and a leftover .lock file blocks nobody. LOCK_NB makes a second server
    // fail at once instead of waiting.
    if (flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
      throw StoreError("another pemi2-scores serves the database " + host::terminal_safe(path_));
    }
  }

  void migrate() {
    int version = 0;
    {
      auto current = query("PRAGMA user_version");
      if (current.step()) version = static_cast<int>(current.integer(0));
    }
    // The last migration is taken to have the highest number, so the list must stay in ascending
    // order. A new database file reports version 0 and gets them all.
    const int known = migrations().empty() ? 0 : migrations().back().number;
    if (version > known) {
      throw StoreError("the database " + host::terminal_safe(path_) + " is of schema " +
                       std::to_string(version) + ", newer than this pemi2-scores knows (" +
                       std::to_string(known) + ")");
    }
    for (const auto& migration : migrations()) {
      if (migration.number <= version) continue;
      // The schema change and its version number are committed together. Going from 2 to 4, a
      // failure in migration 4 leaves a sound database at 3, and the next start resumes with 4.
      Transaction transaction(*this);
      exec(migration.sql, (std::string("cannot migrate (") + migration.name + ")").c_str());
      exec(("PRAGMA user_version = " + std::to_string(migration.number)).c_str(), "cannot migrate");
      transaction.commit();
    }
  }

  std::string path_;
  long takes_since_sweep_ = 0;
  sqlite3* db_ = nullptr;
  // Guards probe_ alone, so a health check does not wait for mutex_ while a request holds it.
  std::mutex probe_mutex_;
  sqlite3* probe_ = nullptr;  // health_problem's own connection
  struct stat file_ {};       // the database file as it was opened
  std::string folder_;
  int lock_fd_ = -1;
  // Guards db_, the cached statements and takes_since_sweep_. The connection is opened with
  // NOMUTEX, so SQLite does no locking of its own between threads.
  std::mutex mutex_;
  std::unordered_map<const char*, sqlite3_stmt*> statements_;
};

}  // namespace

std::unique_ptr<Store> open_sqlite_store(const std::string& path) {
  return std::make_unique<SqliteStore>(path);
}

}  // namespace scores
