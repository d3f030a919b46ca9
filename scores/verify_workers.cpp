#include "verify_workers.h"

#include <chrono>
#include <cstdio>

#include "server_log.h"
#include "server_metrics.h"
#include "utc_time.h"

namespace scores {

VerifyWorkers::VerifyWorkers(Store& store, const CheckLimits& limits, Checker checker)
    : store_(store), limits_(limits), checker_(std::move(checker)) {}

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
    threads_.emplace_back([this] {
      work();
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

void VerifyWorkers::work() {
  for (;;) {
    {
      std::lock_guard hold(mutex_);
      if (stopping_) return;
    }
    std::optional<TakenGame> game;
    try {
      game = store_.take_game();
      std::lock_guard hold(mutex_);
      last_take_failure_.clear();
    } catch (const std::exception& error) {
      // Told once while it lasts, not by every worker every time it looks.
      std::lock_guard hold(mutex_);
      if (last_take_failure_ != error.what()) {
        last_take_failure_ = error.what();
        log_event(LogLevel::error, "queue_unreadable", {{"msg", error.what()}});
      }
    }
    if (game) {
      verify(*game);
      continue;
    }
    // Nothing queued: wait for a submission; look again now and then all the same, so that a
    // game queued by any other way is not left waiting.
    std::unique_lock hold(mutex_);
    wakes_.wait_for(hold, std::chrono::seconds(2), [&] { return stopping_ || pending_wakes_ > 0; });
    if (pending_wakes_ > 0) --pending_wakes_;
  }
}

// Not the game's fault: it waits on the queue, and this worker a while, for the server to be
// able to check again.
void VerifyWorkers::put_back(const TakenGame& game, const std::string& why) {
  log_event(LogLevel::warn, "check_put_back", {{"game", game.id}, {"reason", why}});
  server_metrics().put_back();
  if (!until_written(game.id, [&] { store_.release_game(game.id); })) return;
  std::unique_lock hold(mutex_);
  wakes_.wait_for(hold, std::chrono::seconds(10), [&] { return stopping_; });
}

void VerifyWorkers::verify(const TakenGame& game) {
  Verdict verdict;
  try {
    const auto result = check_replay(game.replay, limits_, checker_);
    if (result.server_fault) return put_back(game, result.reason);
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
    return put_back(game, error.what());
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

// A write that fails now (a full disk, a lock held elsewhere) is made again every 5 s until it
// is made: its game stays taken meanwhile, and is checked again at the next start only if the
// server stops first (false then). The first failure is told.
bool VerifyWorkers::until_written(const std::string& game, const std::function<void()>& write) {
  for (bool told = false;;) {
    try {
      write();
      if (told) log_event(LogLevel::info, "written_after_all", {{"game", game}});
      return true;
    } catch (const std::exception& error) {
      if (!told) {
        log_event(LogLevel::error, "not_written",
                  {{"game", game}, {"msg", error.what()}, {"then", "tried again every 5 s"}});
        told = true;
      }
    }
    std::unique_lock hold(mutex_);
    if (wakes_.wait_for(hold, std::chrono::seconds(5), [&] { return stopping_; })) return false;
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
