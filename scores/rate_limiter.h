// A token bucket per caller (an address, a key): a caller may make `burst` requests at once and
// then `per_minute` a minute; a request past that is told how long to wait.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace scores {

class RateLimiter {
 public:
  // `per_minute` requests a minute, up to as many at once.
  explicit RateLimiter(double per_minute) : capacity_(per_minute), per_second_(per_minute / 60) {}
  // Takes a token for `who` at time `now` (seconds): nothing when it may go ahead, else the
  // whole seconds until it may (at least 1).
  std::optional<long> take(const std::string& who, double now);

 private:
  struct Bucket {
    double tokens;
    double at;
  };
  double capacity_, per_second_;
  std::size_t sweep_at_ = 100000;  // buckets kept before the full ones are forgotten
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace scores
