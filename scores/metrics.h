// Counters, histograms and gauges that the server keeps for an operator, written out in
// Prometheus' text exposition format (version 0.0.4). Counting is lock-free (atomics); making a
// series and writing the text take one mutex. Series are made once and never removed, so a
// reference to one stays good for the registry's life.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace scores {

// A series' labels, name and value, in the order they are written.
using Labels = std::vector<std::pair<std::string, std::string>>;

class Counter {
 public:
  void add(std::uint64_t n = 1) { value_.fetch_add(n, std::memory_order_relaxed); }
  std::uint64_t value() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> value_{0};
};

class Histogram {
 public:
  // `bounds`: the upper bounds of the buckets, ascending; +Inf is added after them.
  explicit Histogram(std::vector<double> bounds);
  void observe(double value);

  struct Snapshot {
    std::vector<std::uint64_t> cumulative;  // one per bound, then +Inf (which is the count)
    double sum = 0;
  };
  Snapshot snapshot() const;
  const std::vector<double>& bounds() const { return bounds_; }

 private:
  std::vector<double> bounds_;
  std::unique_ptr<std::atomic<std::uint64_t>[]> buckets_;  // each bucket alone, +Inf last
  std::atomic<double> sum_{0};
};

class MetricsRegistry {
 public:
  // The series of `name` with these labels, made at the first call. A name used before for
  // another type, another help text or other bounds, or one that is not a metric name, is a
  // fault of the caller: std::logic_error.
  Counter& counter(const std::string& name, const std::string& help, const Labels& labels = {});
  Histogram& histogram(const std::string& name, const std::string& help,
                       const std::vector<double>& bounds, const Labels& labels = {});
  // A value read when the metrics are written; nothing leaves the sample out (the source could
  // not say). `read` is called without the registry's lock held.
  void gauge(const std::string& name, const std::string& help,
             std::function<std::optional<double>()> read);

  // Every family by name, each with its HELP and TYPE, its series in label order.
  std::string exposition() const;

 private:
  enum class Type { counter, histogram, gauge };
  struct Family {
    Type type;
    std::string help;
    std::vector<double> bounds;
    std::map<Labels, std::unique_ptr<Counter>> counters;
    std::map<Labels, std::unique_ptr<Histogram>> histograms;
    std::function<std::optional<double>()> read;
  };
  Family& family(const std::string& name, Type type, const std::string& help,
                 const std::vector<double>& bounds);

  mutable std::mutex mutex_;
  std::map<std::string, Family> families_;
};

// The content type of exposition().
inline constexpr const char* kExpositionType = "text/plain; version=0.0.4; charset=utf-8";

}  // namespace scores
