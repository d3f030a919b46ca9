/*
 * Asks the store for its health and keeps the answer for `reuse_`. The mutex is held while the
 * store is asked, so callers that come meanwhile wait and then find the new answer if it is still
 * fresh.
 */
#include "health.h"

#include "server_log.h"

namespace scores {
namespace {

// A reason without its figures: "12 KiB free" and then "8 KiB free" are one state, told once.
std::string without_figures(std::string text) {
  std::erase_if(text, [](char c) { return c >= '0' && c <= '9'; });
  return text;
}

}  // namespace

Health::Health(Store& store, std::chrono::milliseconds bound, std::chrono::milliseconds reuse)
    : store_(store), bound_(bound), reuse_(reuse) {}

std::string Health::problem() {
  std::lock_guard hold(mutex_);
  const auto now = std::chrono::steady_clock::now();
  if (asked_ && now - asked_at_ < reuse_) return problem_;
  std::string found;
  try {
    found = store_.health_problem(bound_);
  } catch (const std::exception& error) {
    found = error.what();
  }
  // A first healthy answer gets in through !asked_ but logs nothing, as no trouble came before it.
  if (without_figures(found) != without_figures(problem_) || !asked_) {
    if (!found.empty()) {
      log_event(LogLevel::error, "unhealthy", {{"reason", found}});
    } else if (asked_) {
      log_event(LogLevel::info, "healthy", {{"msg", "the database answers again"}});
    }
  }
  asked_ = true;
  // The answer's age counts from before the store was asked.
  asked_at_ = now;
  problem_ = found;
  return problem_;
}

}  // namespace scores
