// The threads that verify queued games: each takes the oldest game off the queue in the
// database on a lease (so no two take the same one), renews the lease while the sandboxed
// checker plays it, and writes the verdict. A game whose lease ran out (its worker stopped,
// was killed or lost the database) is taken again by any worker; a database that is away is
// asked again with a growing pause, and a verdict it cannot take now (a full disk) is written
// again until it is.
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
  // `name` tells this process's workers from every other's on the database (each thread adds
  // its number); a lease lasts `lease_seconds` from each renewal.
  VerifyWorkers(Store& store, const CheckLimits& limits, Checker checker, std::string name,
                long lease_seconds);
  ~VerifyWorkers();
  void start(unsigned count);
  // A game was queued: one idle worker wakes.
  void wake();
  // Asks every worker to stop after its current game and waits up to `patience` for them
  // all; false when one is still checking a game (which stays taken, for the next start).
  bool stop(std::chrono::milliseconds patience);

 private:
  void work(const std::string& worker);
  void verify(const TakenGame& game, const std::string& worker);
  void put_back(const TakenGame& game, const std::string& worker, const std::string& why);
  bool keep(const TakenGame& game, const Verdict& verdict);
  bool until_written(const std::string& game, const std::function<void()>& write);
  // Waits up to `pause` or until stop(); false once stopping.
  bool rest(std::chrono::milliseconds pause);
  void database_failed(const std::exception& error);
  void database_answered();

  Store& store_;
  CheckLimits limits_;
  Checker checker_;
  std::string name_;
  long lease_seconds_;
  std::mutex mutex_;
  bool database_away_ = false;
  std::condition_variable wakes_;
  bool stopping_ = false;
  unsigned pending_wakes_ = 0;
  unsigned running_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace scores
