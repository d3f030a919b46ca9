// The metrics registry's text, read back as Prometheus reads it: every line a comment or a
// sample of the grammar, histograms cumulative with +Inf equal to the count, counts that add up
// when many threads count at once; and the fixed labels a client's text is mapped to.
#include "metrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <thread>

#include "exposition.h"
#include "server_metrics.h"

namespace {

using scores::Labels;
using scores::MetricsRegistry;

using namespace scores_test;

// Eight threads share one registry and count 5000 rounds each, so each total must come to 40000.
// The checks start after the join, when nothing changes a series, and compare the text as parsed
// rather than the registry's own state.
TEST(ScoresMetrics, TheTextReadsBackAndAddsUpWhileThreadsCount) {
  MetricsRegistry registry;
  // The label's value holds a quote, a backslash and a line break, the three characters the text
  // format has to escape. An unescaped line break would split the sample over two lines.
  auto& odd = registry.counter("test_odd_total", "Labels a reader must unescape.",
                               {{"what", "a \"quoted\" back\\slash\nand a line"}});
  auto& even =
      registry.histogram("test_seconds", "Seconds.", {0.001, 0.01, 0.1, 1}, {{"route", "info"}});
  std::optional<double> queue = 7;
  // The gauge holds a callback, not a number: it reads `queue` through a reference when the text
  // is written. So `queue` must not change while the threads run, since they write the text too.
  registry.gauge("test_queue_games", "Queued.", [&] { return queue; });
  constexpr int kThreads = 8, kEach = 5000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        odd.add();
        // With t = 0 the values run from 0 to 0.003, within the two lowest bounds. With t = 1 the
        // first is exactly 1, a bound itself, and the next, 1.0005, is already above the last
        // bound.
        even.observe(0.0005 * (i % 7) + t);  // every bucket, +Inf among them
        // Series made while others count and while the text is written.
        registry.counter("test_made_total", "Made late.", {{"n", std::to_string(i % 3)}}).add();
        // Each thread does this at i = 0, 1000, 2000, 3000 and 4000, forty times in all. The text
        // is thrown away: what matters is that writing it disturbs no count.
        if (i % 1000 == 0) registry.exposition();
      }
    });
  }
  // The threads hold references to locals of this test, and the exact totals below hold only once
  // all have ended.
  for (auto& thread : threads) thread.join();

  std::map<std::string, std::string> types;
  const auto samples = parse_exposition(registry.exposition(), types);
  EXPECT_EQ(types["test_odd_total"], "counter");
  EXPECT_EQ(types["test_seconds"], "histogram");
  EXPECT_EQ(types["test_queue_games"], "gauge");
  // The raw string spells the escapes out, `\n` as two characters: the samples are looked up by
  // their labels as written in the text, not unescaped.
  const auto* counted =
      find(samples, "test_odd_total", {{"what", R"(a \"quoted\" back\\slash\nand a line)"}});
  ASSERT_NE(counted, nullptr);
  EXPECT_EQ(counted->value, kThreads * kEach);
  // A thread's 5000 rounds split into 1667, 1667 and 1666 over the three labels. A sum short of
  // 40000 would mean that two threads making the same series at once lost counts.
  double made = 0;
  for (const char* n : {"0", "1", "2"}) made += find(samples, "test_made_total", {{"n", n}})->value;
  EXPECT_EQ(made, kThreads * kEach);
  const auto counts = check_histograms(samples, types);
  EXPECT_EQ(counts.at("test_seconds,route=info"), kThreads * kEach);
  const auto* sum = find(samples, "test_seconds_sum", {{"route", "info"}});
  ASSERT_NE(sum, nullptr);
  // The same values added up in one thread, about 140060. Threads add doubles in a varying order
  // and so round differently, hence a tolerance of a millionth, about 0.14, instead of equality.
  double expected = 0;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kEach; ++i) expected += 0.0005 * (i % 7) + t;
  }
  EXPECT_NEAR(sum->value, expected, 1e-6 * expected);
  const auto* le = find(samples, "test_seconds_bucket", {{"route", "info"}, {"le", "0.001"}});
  ASSERT_NE(le, nullptr) << "a bound is written as it was given";
  EXPECT_EQ(find(samples, "test_queue_games")->value, 7);

  queue.reset();  // the source cannot say: the sample is left out, the family stays
  // A fresh map, so that the gauge's type found in it comes from the second text and is not left
  // from the first.
  std::map<std::string, std::string> again;
  EXPECT_EQ(find(parse_exposition(registry.exposition(), again), "test_queue_games"), nullptr);
  EXPECT_EQ(again["test_queue_games"], "gauge");
}

TEST(ScoresMetrics, AMisuseOfANameIsTheCallersFault) {
  MetricsRegistry registry;
  registry.counter("a_total", "A.");
  EXPECT_THROW(registry.counter("a_total", "Another help."), std::logic_error);
  // Name and help match the counter above, so only the kind of metric differs.
  EXPECT_THROW(registry.histogram("a_total", "A.", {1}), std::logic_error);
  EXPECT_THROW(registry.counter("no_suffix", "A."), std::logic_error);
  EXPECT_THROW(registry.counter("bad-name_total", "A."), std::logic_error);
  // `le` is the label in which a histogram's buckets carry their bounds, so a caller may not use
  // it.
  EXPECT_THROW(registry.counter("b_total", "B.", {{"le", "1"}}), std::logic_error);
  EXPECT_THROW(registry.counter("b_total", "B.", {{"9lives", "1"}}), std::logic_error);
  EXPECT_THROW(registry.histogram("c_seconds", "C.", {1, 0.5}), std::logic_error);
  registry.histogram("d_seconds", "D.", {1, 2});
  // One name has one set of bounds: asking again with others throws instead of returning the
  // histogram made with {1, 2}.
  EXPECT_THROW(registry.histogram("d_seconds", "D.", {1, 3}), std::logic_error);
}

// The server's own families, as a scrape finds them before any request: every series at zero.
TEST(ScoresMetrics, TheServersSeriesAreThereFromTheStart) {
  MetricsRegistry registry;
  scores::ServerMetrics metrics(registry);
  metrics.answered("/api/v1/tables/all", 200, 0.003);
  // This path fits no family, so it counts under `other`; the loop at the end searches the labels
  // for its last word.
  metrics.answered("/api/v1/%1b]0;owned", 404, 0.0001);
  metrics.judged(false, "used more than 60 s of CPU", 60.5);
  metrics.judged(true, "", 0.2);
  std::map<std::string, std::string> types;
  const auto samples = parse_exposition(registry.exposition(), types);
  check_histograms(samples, types);
  EXPECT_EQ(
      find(samples, "pemi2_scores_http_responses_total", {{"route", "tables"}, {"class", "2xx"}})
          ->value,
      1);
  EXPECT_EQ(
      find(samples, "pemi2_scores_http_responses_total", {{"route", "other"}, {"class", "4xx"}})
          ->value,
      1);
  // No submit was answered here, so this sample can only come from the series made at
  // construction.
  EXPECT_EQ(
      find(samples, "pemi2_scores_http_responses_total", {{"route", "submit"}, {"class", "5xx"}})
          ->value,
      0);
  EXPECT_EQ(find(samples, "pemi2_scores_verifications_total",
                 {{"outcome", "refused"}, {"reason", "cpu_limit"}})
                ->value,
            1);
  EXPECT_EQ(find(samples, "pemi2_scores_verifications_total",
                 {{"outcome", "verified"}, {"reason", "none"}})
                ->value,
            1);
  // The refused and the verified game both add their CPU time to this histogram.
  EXPECT_EQ(find(samples, "pemi2_scores_verification_cpu_seconds_count")->value, 2);
  for (const auto& sample : samples) {
    for (const auto& [name, value] : sample.labels) {
      EXPECT_EQ(value.find("owned"), std::string::npos) << "a client's path made a series";
    }
  }
}

struct Labelled {
  const char* text;
  const char* label;
};

class ScoresRefusalLabel : public testing::TestWithParam<Labelled> {};

TEST_P(ScoresRefusalLabel, EachReasonTheCheckerWritesHasItsLabel) {
  EXPECT_EQ(scores::refusal_label(GetParam().text), GetParam().label) << GetParam().text;
}

// The texts carry numbers that vary, such as limits and blanks, so a label must follow from the
// wording around them. Two texts start with "by blank" and only one is `no_game_end`: the start
// alone does not decide.
INSTANTIATE_TEST_SUITE_P(
    Reasons, ScoresRefusalLabel,
    testing::Values(
        Labelled{"used more than 60 s of CPU", "cpu_limit"},
        Labelled{"took longer than 245 s", "wall_time"},
        Labelled{"ran out of its 512 MiB of memory", "memory_limit"},
        Labelled{"wrote a file larger than 64 MiB", "file_size"},
        Labelled{"crashed (signal 11)", "crashed"},
        Labelled{"this build ends game 1 at blank 1563 with 65 in round 1; the replay claims game "
                 "2 at blank 9000",
                 "wrong_end"},
        Labelled{"this build makes 65 in round 1; the replay claims 1065 in round 1",
                 "wrong_result"},
        Labelled{"the same result, but the frame log differs (crc 1234abcd; the replay claims "
                 "00000000) (made by pemi2 0.0.9, this is 0.1.0)",
                 "frame_log"},
        Labelled{"by blank 8388608 no game ends in this build", "no_game_end"},
        Labelled{"the replay's clock is not its run's", "clock"},
        Labelled{"the replay:3: the score is not a score", "malformed"},
        Labelled{"the replay is larger than a replay can be (32 MiB)", "malformed"},
        // What no rule names, and text made to look like a label, is "other".
        Labelled{"by blank 7 something else", "other"}, Labelled{"cpu_limit", "other"},
        Labelled{"", "other"}));

struct Routed {
  const char* path;
  const char* family;
};

class ScoresRouteFamily : public testing::TestWithParam<Routed> {};

TEST_P(ScoresRouteFamily, AnyPathIsOneOfAFewFamilies) {
  EXPECT_EQ(scores::route_family(GetParam().path), GetParam().family) << GetParam().path;
}

// A family ends at a path boundary: `/play/index.html` is `play`, `/playground` is not. `/metrics`
// matches only as a whole, so a trailing slash makes it `other`.
INSTANTIATE_TEST_SUITE_P(
    Paths, ScoresRouteFamily,
    testing::Values(Routed{"/api/v1/info", "info"}, Routed{"/api/v1/runs", "runs"},
                    Routed{"/api/v1/runs/abc/games", "submit"}, Routed{"/api/v1/games/abc", "game"},
                    Routed{"/api/v1/games/abc/replay", "replay"},
                    Routed{"/api/v1/tables/daily/2027-01-04", "tables"}, Routed{"/", "html"},
                    Routed{"/tables.css", "html"}, Routed{"/play", "play"},
                    Routed{"/play/index.html", "play"}, Routed{"/healthz", "healthz"},
                    Routed{"/metrics", "metrics"}, Routed{"/metrics/", "other"},
                    Routed{"/api/v1/infox", "other"}, Routed{"/playground", "other"},
                    Routed{"/api/v2/info", "other"}, Routed{"", "other"}));

}  // namespace
