#include "verify_workers.h"

#include <chrono>
#include <cstdio>

#include "server_log.h"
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
    } catch (const std::exception& error) {
      log_line(std::string("verification: ") + error.what());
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
  log_line("game " + game.id + " not checked: " + why + "; queued again");
  try {
    store_.release_game(game.id);
  } catch (const std::exception& error) {
    log_line("game " + game.id + ": " + error.what() + " (it is queued again at the next start)");
  }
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
  char cpu[32];
  std::snprintf(cpu, sizeof cpu, "%.2f s", verdict.cpu_seconds);
  try {
    if (!store_.finish_game(game.id, verdict)) {
      log_line("game " + game.id + ": its verdict was written before; this one is dropped");
      return;
    }
  } catch (const std::exception& error) {
    log_line("game " + game.id + ": the verdict was not kept: " + error.what());
    return;
  }
  if (verdict.verified) {
    log_line("game " + game.id + " verified: " + std::to_string(verdict.score) + " in round " +
             std::to_string(verdict.round) + " (cpu " + cpu + ")");
  } else {
    log_line("game " + game.id + " refused: " + verdict.reason + " (cpu " + cpu + ")");
  }
}

}  // namespace scores
