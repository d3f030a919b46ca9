// A token bucket per caller (an address, a key): a caller may make `burst` requests at once and
// then `per_minute` a minute; a request past that is told how long to wait. The buckets live in
// this process, or in the store when several servers share it (so that they count as one).
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace scores {

class Store;

class RateLimiter {
 public:
  // `per_minute` requests a minute, up to as many at once; with `shared`, its buckets are kept
  // there under `board` + "/" + the caller.
  explicit RateLimiter(double per_minute, Store* shared = nullptr, std::string board = "")
      : capacity_(per_minute),
        per_second_(per_minute / 60),
        shared_(shared),
        board_(std::move(board)) {}
  // Takes a token for `who` at time `now` (seconds): nothing when it may go ahead, else the
  // whole seconds until it may (at least 1).
  std::optional<long> take(const std::string& who, double now);

 private:
  struct Bucket {
    double tokens;
    double at;
  };
  double capacity_, per_second_;
  Store* shared_;
  std::string board_;
  std::size_t sweep_at_ = 100000;  // buckets kept before the full ones are forgotten
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

// What a bucket's take tells: nothing when `granted`, else the whole seconds until the `tokens`
// left come back to one (at least 1).
std::optional<long> wait_for_token(bool granted, double tokens, double per_second);

}  // namespace scores
