// The threads that verify queued games: each takes the oldest game off the queue in the
// database (so no two take the same one), plays it with the sandboxed checker and writes the
// verdict. What was taken when the server stopped is queued again when it starts.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "replay_check.h"
#include "store.h"

namespace scores {

class VerifyWorkers {
 public:
  VerifyWorkers(Store& store, const CheckLimits& limits, Checker checker);
  ~VerifyWorkers();
  void start(unsigned count);
  // A game was queued: one idle worker wakes.
  void wake();
  // Asks every worker to stop after its current game and waits up to `patience` for them
  // all; false when one is still checking a game (which stays taken, for the next start).
  bool stop(std::chrono::milliseconds patience);

 private:
  void work();
  void verify(const TakenGame& game);
  void put_back(const TakenGame& game, const std::string& why);
  bool keep(const TakenGame& game, const Verdict& verdict);
  bool until_written(const std::string& game, const std::function<void()>& write);

  Store& store_;
  CheckLimits limits_;
  Checker checker_;
  std::mutex mutex_;
  std::condition_variable wakes_;
  bool stopping_ = false;
  unsigned pending_wakes_ = 0;
  unsigned running_ = 0;
  std::string last_take_failure_;  // told once while the queue cannot be read
  std::vector<std::thread> threads_;
};

}  // namespace scores
