/*
 * Keeps named metrics and writes them out in the Prometheus text format. Each name has one family,
 * which fixes its type, help and bounds, and holds one series for each set of labels. The mutex
 * guards the map of families, while observing a histogram touches only atomics and needs no lock.
 * Series are held by pointer and not removed here, so the references that counter and histogram
 * return can be kept for as long as the registry lives. Mistakes in registering throw
 * std::logic_error.
 */
#include "metrics.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace scores {
namespace {

// A digit may not come first, and a colon is for metric names only: "a1" passes and "1a" fails,
// while "a:b" passes as a metric but not as a label.
bool is_metric_name(const std::string& name, bool label) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (c == ':' && !label);
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

// A number as the format reads it: +Inf, and the fewest digits that read back the same.
std::string number(double value) {
  // Infinities and NaN are handled first because to_chars would write them as "inf" and "nan", not
  // in the format's spelling.
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  if (std::isnan(value)) return "NaN";
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;  // the shortest exact
  // to_chars adds no terminating null, so the end it returns marks the length.
  return std::string(text, end);
}

std::string escaped(const std::string& value) {
  std::string out;
  // An unescaped quote would end the value early, a newline would end the whole line, and a lone
  // backslash would change what follows it.
  for (const char c : value) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// `{a="x",le="0.5"}`, or "" for no labels at all.
std::string label_text(const Labels& labels, const char* extra_name = nullptr,
                       const std::string& extra_value = "") {
  std::string text;
  auto add = [&](const std::string& name, const std::string& value) {
    // The first label opens the brace and later ones follow a comma, so empty text at the end
    // means there were no labels and no brace to close.
    text += text.empty() ? "{" : ",";
    text += name + "=\"" + escaped(value) + "\"";
  };
  for (const auto& [name, value] : labels) add(name, value);
  if (extra_name) add(extra_name, extra_value);
  return text.empty() ? text : text + "}";
}

void check_labels(const Labels& labels) {
  for (const auto& [name, value] : labels) {
    // "le" is the label that exposition adds to histogram buckets, so a caller's own would clash
    // with it. Names that begin with "__" are reserved by Prometheus.
    if (!is_metric_name(name, true) || name == "le" || name.rfind("__", 0) == 0) {
      throw std::logic_error("not a label name: " + name);
    }
  }
}

}  // namespace

// One bucket more than there are bounds takes the values above the last. buckets_ is sized from
// bounds_, so bounds_ must be declared before it.
Histogram::Histogram(std::vector<double> bounds)
    : bounds_(std::move(bounds)),
      buckets_(std::make_unique<std::atomic<std::uint64_t>[]>(bounds_.size() + 1)) {
  // is_sorted lets equal neighbours pass, so adjacent_find looks for those.
  if (!std::is_sorted(bounds_.begin(), bounds_.end()) ||
      std::adjacent_find(bounds_.begin(), bounds_.end()) != bounds_.end()) {
    throw std::logic_error("a histogram's bounds must ascend");
  }
}

void Histogram::observe(double value) {
  // Finds the first bound not below the value, as "le" includes its bound. With bounds 1 and 5,
  // the value 1 goes to bucket 0, 3 to bucket 1 and 9 to bucket 2, the last.
  const auto at = std::lower_bound(bounds_.begin(), bounds_.end(), value) - bounds_.begin();
  buckets_[static_cast<std::size_t>(at)].fetch_add(1, std::memory_order_relaxed);
  sum_.fetch_add(value, std::memory_order_relaxed);
}

Histogram::Snapshot Histogram::snapshot() const {
  Snapshot snapshot;
  // Buckets count only their own values, and the running total makes them cumulative: 2, 3, 1
  // becomes 2, 5, 6. Observations made meanwhile may be in the counts and not yet in the sum, or
  // the reverse.
  std::uint64_t below = 0;
  for (std::size_t i = 0; i <= bounds_.size(); ++i) {
    below += buckets_[i].load(std::memory_order_relaxed);
    snapshot.cumulative.push_back(below);
  }
  snapshot.sum = sum_.load(std::memory_order_relaxed);
  return snapshot;
}

// Finds or makes the family; the caller must hold mutex_. Registering a name again is fine when
// type, help and bounds are the same.
MetricsRegistry::Family& MetricsRegistry::family(const std::string& name, Type type,
                                                 const std::string& help,
                                                 const std::vector<double>& bounds) {
  if (!is_metric_name(name, false)) throw std::logic_error("not a metric name: " + name);
  if (type == Type::counter && !name.ends_with("_total")) {
    throw std::logic_error("a counter's name ends in _total: " + name);
  }
  const auto [found, made] = families_.try_emplace(name, Family{type, help, bounds, {}, {}, {}});
  if (!made && (found->second.type != type || found->second.help != help ||
                found->second.bounds != bounds)) {
    throw std::logic_error("the metric " + name + " was registered otherwise before");
  }
  return found->second;
}

Counter& MetricsRegistry::counter(const std::string& name, const std::string& help,
                                  const Labels& labels) {
  check_labels(labels);
  std::lock_guard hold(mutex_);
  // A new label set starts as a null pointer, filled just below. A known one gives back the same
  // counter, so callers with equal labels count together.
  auto& series = family(name, Type::counter, help, {}).counters[labels];
  if (!series) series = std::make_unique<Counter>();
  return *series;
}

Histogram& MetricsRegistry::histogram(const std::string& name, const std::string& help,
                                      const std::vector<double>& bounds, const Labels& labels) {
  check_labels(labels);
  std::lock_guard hold(mutex_);
  auto& series = family(name, Type::histogram, help, bounds).histograms[labels];
  if (!series) series = std::make_unique<Histogram>(bounds);
  return *series;
}

void MetricsRegistry::gauge(const std::string& name, const std::string& help,
                            std::function<std::optional<double>()> read) {
  std::lock_guard hold(mutex_);
  // Registering a gauge again with the same help replaces its reader.
  family(name, Type::gauge, help, {}).read = std::move(read);
}

std::string MetricsRegistry::exposition() const {
  // The gauges are read first and without the lock: a source that is slow to answer (the
  // database) holds up no counting.
  std::vector<std::pair<std::string, std::function<std::optional<double>()>>> gauges;
  {
    std::lock_guard hold(mutex_);
    for (const auto& [name, family] : families_) {
      if (family.type == Type::gauge && family.read) gauges.emplace_back(name, family.read);
    }
  }
  std::map<std::string, std::optional<double>> gauge_values;
  // Runs on copies of the readers, so one may take its time, or use the registry itself, without a
  // deadlock.
  for (const auto& [name, read] : gauges) gauge_values[name] = read();

  std::lock_guard hold(mutex_);
  std::string text;
  for (const auto& [name, family] : families_) {
    // Indexed by the value of Type, so the order here must follow the enum's.
    static const char* const kTypeNames[] = {"counter", "histogram", "gauge"};
    text += "# HELP " + name + " " + family.help + "\n";
    text += "# TYPE " + name + " " + kTypeNames[static_cast<int>(family.type)] + "\n";
    for (const auto& [labels, counter] : family.counters) {
      text += name + label_text(labels) + " " + std::to_string(counter->value()) + "\n";
    }
    for (const auto& [labels, histogram] : family.histograms) {
      const auto snapshot = histogram->snapshot();
      for (std::size_t i = 0; i < snapshot.cumulative.size(); ++i) {
        // The last bucket has no bound of its own and is written as +Inf.
        const double bound =
            i < family.bounds.size() ? family.bounds[i] : std::numeric_limits<double>::infinity();
        text += name + "_bucket" + label_text(labels, "le", number(bound)) + " " +
                std::to_string(snapshot.cumulative[i]) + "\n";
      }
      text += name + "_sum" + label_text(labels) + " " + number(snapshot.sum) + "\n";
      // Taken from the same snapshot as the buckets, so the count always equals the +Inf bucket.
      text += name + "_count" + label_text(labels) + " " +
              std::to_string(snapshot.cumulative.back()) + "\n";
    }
    if (family.type == Type::gauge) {
      const auto found = gauge_values.find(name);
      // A gauge with no value now, or registered after the readers ran, gets its HELP and TYPE
      // lines but no sample.
      if (found != gauge_values.end() && found->second) {
        text += name + " " + number(*found->second) + "\n";
      }
    }
  }
  return text;
}

}  // namespace scores
