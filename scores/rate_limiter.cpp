#include "rate_limiter.h"

#include <algorithm>
#include <cmath>

#include "store.h"

namespace scores {

std::optional<long> wait_for_token(bool granted, double tokens, double per_second) {
  if (granted) return std::nullopt;
  return std::max(1L, static_cast<long>(std::ceil((1 - tokens) / per_second)));
}

std::optional<long> RateLimiter::take(const std::string& who, double now) {
  if (shared_) return shared_->take_token(board_ + "/" + who, capacity_, per_second_, now);
  std::lock_guard hold(mutex_);
  // Buckets that have filled up again hold nothing a new one would not: forget them, so that
  // many callers cost no lasting memory; each sweep waits for the map to double again.
  if (buckets_.size() > sweep_at_) {
    std::erase_if(buckets_, [&](const auto& entry) {
      return entry.second.tokens + (now - entry.second.at) * per_second_ >= capacity_;
    });
    sweep_at_ = std::max<std::size_t>(100000, 2 * buckets_.size());
  }
  auto [bucket, added] = buckets_.try_emplace(who, Bucket{capacity_, now});
  auto& b = bucket->second;
  b.tokens = std::min(capacity_, b.tokens + std::max(0.0, now - b.at) * per_second_);
  b.at = now;
  const bool granted = b.tokens >= 1;
  if (granted) b.tokens -= 1;
  return wait_for_token(granted, b.tokens, per_second_);
}

}  // namespace scores
