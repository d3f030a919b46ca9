#include "verify_workers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "server_log.h"
#include "server_metrics.h"
#include "utc_time.h"

namespace scores {
namespace {

Lease lease_for(const std::string& worker, long seconds) {
  return Lease{worker, static_cast<std::int64_t>(now_seconds()), seconds};
}

}  // namespace

VerifyWorkers::VerifyWorkers(Store& store, const CheckLimits& limits, Checker checker,
                             std::string name, long lease_seconds)
    : store_(store),
      limits_(limits),
      checker_(std::move(checker)),
      name_(std::move(name)),
      lease_seconds_(lease_seconds) {}

VerifyWorkers::~VerifyWorkers() {
  if (!stop(std::chrono::hours(1))) {
    for (auto& thread : threads_) thread.detach();
  }
}

void VerifyWorkers::start(unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    {
      std::lock_guard hold(mutex_);
      ++running_;
    }
    const auto worker = name_ + "/" + std::to_string(threads_.size() + 1);
    threads_.emplace_back([this, worker] {
      work(worker);
      std::lock_guard hold(mutex_);
      --running_;
      wakes_.notify_all();
    });
  }
}

void VerifyWorkers::wake() {
  {
    std::lock_guard hold(mutex_);
    ++pending_wakes_;
  }
  wakes_.notify_one();
}

bool VerifyWorkers::stop(std::chrono::milliseconds patience) {
  {
    std::unique_lock hold(mutex_);
    stopping_ = true;
    wakes_.notify_all();
    if (!wakes_.wait_for(hold, patience, [&] { return running_ == 0; })) return false;
  }
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
  return true;
}

bool VerifyWorkers::rest(std::chrono::milliseconds pause) {
  std::unique_lock hold(mutex_);
  return !wakes_.wait_for(hold, pause, [&] { return stopping_; });
}

// One line when the database goes away and one when it answers again, whatever the number of
// workers and attempts in between.
void VerifyWorkers::database_failed(const std::exception& error) {
  std::lock_guard hold(mutex_);
  if (database_away_) return;
  database_away_ = true;
  log_event(LogLevel::error, "database_away", {{"msg", error.what()}, {"then", "trying again"}});
}

void VerifyWorkers::database_answered() {
  std::lock_guard hold(mutex_);
  if (!database_away_) return;
  database_away_ = false;
  log_event(LogLevel::info, "database_back", {{"msg", "the database answers again"}});
}

void VerifyWorkers::work(const std::string& worker) {
  auto pause = std::chrono::milliseconds(500);
  for (;;) {
    {
      std::lock_guard hold(mutex_);
      if (stopping_) return;
    }
    std::optional<TakenGame> game;
    try {
      game = store_.take_game(lease_for(worker, lease_seconds_));
      database_answered();
      pause = std::chrono::milliseconds(500);
    } catch (const std::exception& error) {
      // The database is away: ask again, each pause twice the last, up to 30 s.
      database_failed(error);
      if (!rest(pause)) return;
      pause = std::min<std::chrono::milliseconds>(2 * pause, std::chrono::seconds(30));
      continue;
    }
    if (game) {
      verify(*game, worker);
      continue;
    }
    // Nothing queued: wait for a submission; look again now and then all the same, so that a
    // game queued by another server, or whose lease ran out, is not left waiting.
    std::unique_lock hold(mutex_);
    wakes_.wait_for(hold, std::chrono::seconds(2), [&] { return stopping_ || pending_wakes_ > 0; });
    if (pending_wakes_ > 0) --pending_wakes_;
  }
}

// Not the game's fault: it waits on the queue, and this worker a while, for the server to be
// able to check again.
void VerifyWorkers::put_back(const TakenGame& game, const std::string& worker,
                             const std::string& why) {
  log_event(LogLevel::warn, "check_put_back", {{"game", game.id}, {"reason", why}});
  server_metrics().put_back();
  if (!until_written(game.id, [&] { store_.release_game(game.id, worker); })) return;
  rest(std::chrono::seconds(10));
}

void VerifyWorkers::verify(const TakenGame& game, const std::string& worker) {
  // The lease is renewed at a third of its length while the check runs, so that a check as
  // long as the CPU limit keeps its game, and a worker that stops loses it soon after.
  std::mutex renewing;
  std::condition_variable checked;
  bool done = false;
  std::thread renewer([&] {
    std::unique_lock hold(renewing);
    const auto every = std::chrono::milliseconds(std::max(1L, lease_seconds_ * 1000 / 3));
    while (!checked.wait_for(hold, every, [&] { return done; })) {
      try {
        if (!store_.renew_lease(game.id, lease_for(worker, lease_seconds_))) {
          log_event(LogLevel::warn, "lease_lost",
                    {{"game", game.id}, {"msg", "its lease ran out and another worker took it"}});
          return;
        }
      } catch (const std::exception& error) {
        database_failed(error);
      }
    }
  });
  auto stop_renewing = [&] {
    {
      std::lock_guard hold(renewing);
      done = true;
    }
    checked.notify_all();
    renewer.join();
  };

  Verdict verdict;
  try {
    const auto result = check_replay(game.replay, limits_, checker_);
    stop_renewing();
    if (result.server_fault) return put_back(game, worker, result.reason);
    verdict.verified = result.verified;
    verdict.reason = result.reason;
    verdict.cpu_seconds = result.cpu_seconds;
    if (result.verified && result.time != game.run_clock) {
      verdict.verified = false;
      verdict.reason = "the replay's clock is not its run's";
    }
    verdict.score = result.claims.score;
    verdict.round = result.claims.round;
  } catch (const std::exception& error) {
    if (renewer.joinable()) stop_renewing();
    return put_back(game, worker, error.what());
  }
  verdict.finished_at = static_cast<std::int64_t>(now_seconds());
  if (!keep(game, verdict)) return;
  char cpu[32];
  std::snprintf(cpu, sizeof cpu, "%.2f", verdict.cpu_seconds);
  server_metrics().judged(verdict.verified, verdict.reason, verdict.cpu_seconds);
  if (verdict.verified) {
    log_event(LogLevel::info, "verdict",
              {{"game", game.id},
               {"outcome", "verified"},
               {"score", std::to_string(verdict.score)},
               {"round", std::to_string(verdict.round)},
               {"cpu", cpu}});
  } else {
    log_event(LogLevel::info, "verdict",
              {{"game", game.id},
               {"outcome", "refused"},
               {"reason", refusal_label(verdict.reason)},
               {"why", verdict.reason},
               {"cpu", cpu}});
  }
}

// A write that fails now (a full disk, a lock held elsewhere, a database that is away) is made
// again, each pause twice the last up to 5 s, until it is made or the workers stop (false
// then). Meanwhile the game stays taken: at the next start, or when its lease ends, it is
// checked again, and of two verdicts the first written is kept. The first failure is told.
bool VerifyWorkers::until_written(const std::string& game, const std::function<void()>& write) {
  auto pause = std::chrono::milliseconds(500);
  for (bool told = false;;) {
    try {
      write();
      database_answered();
      if (told) log_event(LogLevel::info, "written_after_all", {{"game", game}});
      return true;
    } catch (const std::exception& error) {
      if (!told) {
        log_event(LogLevel::error, "not_written",
                  {{"game", game}, {"msg", error.what()}, {"then", "tried again"}});
        told = true;
      }
    }
    if (!rest(pause)) return false;
    pause = std::min<std::chrono::milliseconds>(2 * pause, std::chrono::seconds(5));
  }
}

// False when there is no verdict to tell: written before, or not written by the stop.
bool VerifyWorkers::keep(const TakenGame& game, const Verdict& verdict) {
  bool written = false;
  if (!until_written(game.id, [&] { written = store_.finish_game(game.id, verdict); })) {
    return false;
  }
  if (!written) {
    log_event(LogLevel::warn, "verdict_dropped",
              {{"game", game.id}, {"msg", "its verdict was written before"}});
  }
  return written;
}

}  // namespace scores
