// What pemi2-scores counts for /metrics: requests by route family and status class, their
// latency, verdicts by outcome and a short reason, the checks' CPU, the queue. Every label is
// from a fixed set the server names (never a client's text), so no request makes a series.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "metrics.h"

namespace scores {

// The family a request path belongs to ("info", "submit", "tables", ... "other"), for the
// metrics and the log: a handful of names, whatever path a client sends.
std::string route_family(const std::string& path);

// A refusal's reason as a short label ("cpu_limit", "wrong_result", "malformed", ... "other").
std::string refusal_label(const std::string& reason);

class ServerMetrics {
 public:
  explicit ServerMetrics(MetricsRegistry& registry);
  // A response sent: its path, status and the seconds since its request came.
  void answered(const std::string& path, int status, double seconds);
  // A verdict written.
  void judged(bool verified, const std::string& reason, double cpu_seconds);
  // A game the server could not check now, put back on the queue.
  void put_back();
  // Where the queue's length is read from when the metrics are written (nothing: unknown).
  void watch_queue(std::function<std::optional<long>()> queued);

  MetricsRegistry& registry() { return registry_; }

 private:
  MetricsRegistry& registry_;
  std::array<Histogram*, 11> latency_{};                 // by route family
  std::array<std::array<Counter*, 5>, 11> responses_{};  // by route family and status class
  std::map<std::string, Counter*> verdicts_;             // by reason label ("none": verified)
  Histogram* cpu_ = nullptr;
  Counter* put_back_ = nullptr;
};

// The process's own: its registry and what the server counts in it.
ServerMetrics& server_metrics();

}  // namespace scores
