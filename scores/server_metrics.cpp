/*
 * Turns request paths, statuses and refusal texts into fixed labels and counts them. The
 * constructor creates the counters and histograms in the registry and keeps pointers to them;
 * answered, judged and put_back then pick a pointer and add to it. A path goes through family_of
 * to an index into the arrays, and a refusal's text through refusal_label to a key of the verdict
 * map. The queue's length is not counted here but asked for through a callback.
 */
#include "server_metrics.h"

#include <array>
#include <string_view>

namespace scores {
namespace {

// A family's position here is its index in latency_ and responses_, whose size of 11 must follow
// this one. "other" must stay last, because route_index falls back to the last entry.
constexpr std::array<const char*, 11> kRoutes = {"info",    "runs",    "submit", "game",
                                                 "replay",  "tables",  "html",   "play",
                                                 "healthz", "metrics", "other"};

constexpr std::array<const char*, 5> kStatusClasses = {"1xx", "2xx", "3xx", "4xx", "5xx"};

// Each refusal the checker or the workers write, by how its reason begins (or what it holds).
struct ReasonLabel {
  std::string_view begins;
  std::string_view holds;
  const char* label;
};
// The first match wins, so order matters: "the replay's clock is not its run's" also begins with
// "the replay" and would become "malformed" if that entry came first. An empty second text means
// that the beginning alone decides.
constexpr std::array<ReasonLabel, 11> kReasonLabels = {{
    {"used more than ", " of CPU", "cpu_limit"},
    {"took longer than ", "", "wall_time"},
    {"ran out of its ", "memory", "memory_limit"},
    {"wrote a file larger than ", "", "file_size"},
    {"crashed (signal ", "", "crashed"},
    {"this build ends game ", "", "wrong_end"},
    {"this build makes ", "", "wrong_result"},
    {"the same result, but the frame log differs", "", "frame_log"},
    {"by blank ", "no game ends", "no_game_end"},
    {"the replay's clock is not its run's", "", "clock"},
    {"the replay", "", "malformed"},  // the replay's own parse error, "the replay:N: ..."
}};

const std::vector<double> kLatencyBounds = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                            0.1,    0.25,  0.5,    1,     2.5,  5,     10};
// The bounds go past the 60 CPU seconds that a check may take by default, up to 120.
const std::vector<double> kCpuBounds = {0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1,
                                        2.5,  5,     10,   30,  60,   120};

constexpr const char* kResponses = "pemi2_scores_http_responses_total";
constexpr const char* kResponsesHelp = "HTTP responses sent, by route family and status class.";
constexpr const char* kLatency = "pemi2_scores_http_request_duration_seconds";
constexpr const char* kLatencyHelp =
    "Seconds from a request's arrival to its response, by route family.";
constexpr const char* kVerdicts = "pemi2_scores_verifications_total";
constexpr const char* kVerdictsHelp =
    "Verdicts written, by outcome and, for refusals, a short reason.";
constexpr const char* kCpu = "pemi2_scores_verification_cpu_seconds";
constexpr const char* kCpuHelp = "CPU seconds each check took in its sandboxed child.";
constexpr const char* kPutBack = "pemi2_scores_checks_put_back_total";
constexpr const char* kPutBackHelp =
    "Games the server could not check (its own fault) and queued again.";

std::size_t status_class(int status) {
  // A status outside 100 to 599 counts as 5xx. Otherwise the hundreds digit less one is the index:
  // 404 / 100 - 1 = 3, "4xx".
  if (status < 100 || status > 599) return 4;
  return static_cast<std::size_t>(status / 100 - 1);
}

std::size_t route_index(std::string_view name) {
  for (std::size_t i = 0; i < kRoutes.size(); ++i) {
    if (name == kRoutes[i]) return i;
  }
  return kRoutes.size() - 1;
}

std::string_view family_of(const std::string_view path) {
  const std::string_view api = "/api/v1/";
  if (path == "/healthz") return "healthz";
  if (path == "/metrics") return "metrics";
  if (path == "/" || path == "/tables.css") return "html";
  if (path == "/play" || path.starts_with("/play/")) return "play";
  if (!path.starts_with(api)) return "other";
  const auto rest = path.substr(api.size());
  if (rest == "info") return "info";
  if (rest == "runs") return "runs";
  // Both ends are tested, so "runs/abc/games" is "submit" while "runs/abc" falls through to
  // "other". The id between them never reaches a label.
  if (rest.starts_with("runs/") && rest.ends_with("/games")) return "submit";
  if (rest.starts_with("games/")) return rest.ends_with("/replay") ? "replay" : "game";
  if (rest.starts_with("tables/")) return "tables";
  return "other";
}

}  // namespace

std::string route_family(const std::string& path) { return std::string(family_of(path)); }

std::string refusal_label(const std::string& reason) {
  const std::string_view text = reason;
  for (const auto& known : kReasonLabels) {
    if (text.starts_with(known.begins) &&
        (known.holds.empty() || text.find(known.holds) != std::string_view::npos)) {
      return known.label;
    }
  }
  return "other";
}

ServerMetrics::ServerMetrics(MetricsRegistry& registry) : registry_(registry) {
  // Every series there will be, made now: each is there from the first scrape, at zero, and
  // counting finds its series without the registry's lock.
  for (std::size_t route = 0; route < kRoutes.size(); ++route) {
    const Labels labels = {{"route", kRoutes[route]}};
    latency_[route] = &registry_.histogram(kLatency, kLatencyHelp, kLatencyBounds, labels);
    for (std::size_t status = 0; status < kStatusClasses.size(); ++status) {
      responses_[route][status] =
          &registry_.counter(kResponses, kResponsesHelp,
                             {{"route", kRoutes[route]}, {"class", kStatusClasses[status]}});
    }
  }
  // The map's keys are "none", the table's labels and "other", which covers each label that judged
  // can ask for. It is filled only here and just read afterwards.
  verdicts_["none"] =
      &registry_.counter(kVerdicts, kVerdictsHelp, {{"outcome", "verified"}, {"reason", "none"}});
  for (const auto& known : kReasonLabels) {
    verdicts_[known.label] = &registry_.counter(kVerdicts, kVerdictsHelp,
                                                {{"outcome", "refused"}, {"reason", known.label}});
  }
  verdicts_["other"] =
      &registry_.counter(kVerdicts, kVerdictsHelp, {{"outcome", "refused"}, {"reason", "other"}});
  cpu_ = &registry_.histogram(kCpu, kCpuHelp, kCpuBounds);
  put_back_ = &registry_.counter(kPutBack, kPutBackHelp);
}

void ServerMetrics::answered(const std::string& path, int status, double seconds) {
  const auto route = route_index(family_of(path));
  responses_[route][status_class(status)]->add();
  latency_[route]->observe(seconds);
}

void ServerMetrics::judged(bool verified, const std::string& reason, double cpu_seconds) {
  // The reason is ignored for a verified game. at() throws on an unknown key, so a new label from
  // refusal_label needs its counter made in the constructor. The CPU time is recorded for both
  // outcomes.
  verdicts_.at(verified ? std::string("none") : refusal_label(reason))->add();
  cpu_->observe(cpu_seconds);
}

void ServerMetrics::put_back() { put_back_->add(); }

void ServerMetrics::watch_queue(std::function<std::optional<long>()> queued) {
  // The callback is moved into the gauge, so whatever it refers to must live as long as the
  // metrics may be read. An unknown length is passed on as no value, not as 0.
  registry_.gauge("pemi2_scores_queue_games", "Games waiting for their check.",
                  [queued = std::move(queued)]() -> std::optional<double> {
                    const auto count = queued();
                    if (!count) return std::nullopt;
                    return static_cast<double>(*count);
                  });
}

ServerMetrics& server_metrics() {
  // The registry is declared first because the metrics keep a reference to it and pointers to its
  // series; being built first, it is also destroyed last.
  static MetricsRegistry registry;
  static ServerMetrics metrics(registry);
  return metrics;
}

}  // namespace scores
