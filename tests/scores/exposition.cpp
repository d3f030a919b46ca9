/*
 * Metrics text is read line by line into a flat list of samples and a map of family types;
 * check_histograms takes both, puts each histogram series back together and checks it, and find
 * looks up one sample in the same list. A failed check is recorded without stopping the function,
 * so a test that has already failed may still get a partial result.
 */
#include "exposition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>

namespace scores_test {

std::vector<Sample> parse_exposition(const std::string& text,
                                     std::map<std::string, std::string>& types) {
  // Group 1 is the name, 2 the label block with its braces and 7 the value. The groups between
  // only serve repetition, but one more of them would shift the 7 used below.
  static const std::regex sample(
      R"(^([a-zA-Z_:][a-zA-Z0-9_:]*)(\{([a-zA-Z_][a-zA-Z0-9_]*="(\\[\\"n]|[^\\"\n])*")(,[a-zA-Z_][a-zA-Z0-9_]*="(\\[\\"n]|[^\\"\n])*")*\})? ([-+]?(\d+(\.\d*)?|\.\d+)([eE][-+]?\d+)?|[-+]Inf|NaN)$)");
  // The re delimiter is needed because the pattern itself holds )", which would end a plain raw
  // string.
  static const std::regex label(R"re(([a-zA-Z_][a-zA-Z0-9_]*)="((\\[\\"n]|[^\\"\n])*)")re");
  static const std::regex help(R"(^# HELP [a-zA-Z_:][a-zA-Z0-9_:]* .*$)");
  static const std::regex type(R"(^# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge|histogram)$)");
  std::vector<Sample> samples;
  std::istringstream lines(text);
  // getline also accepts a last line without its newline, so the ending is checked here.
  EXPECT_TRUE(text.empty() || text.back() == '\n');
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_match(line, help)) continue;
    if (std::regex_match(line, match, type)) {
      EXPECT_EQ(types.count(match[1]), 0u) << "a second TYPE: " << line;
      types[match[1]] = match[2];
      continue;
    }
    if (!std::regex_match(line, match, sample)) {
      ADD_FAILURE() << "not a sample: '" << line << "'";
      continue;
    }
    Sample parsed{match[1], {}, 0};
    const std::string value = match[7];
    parsed.value = value == "+Inf" ? INFINITY : std::stod(value);
    const std::string all = match[2];
    for (auto at = std::sregex_iterator(all.begin(), all.end(), label);
         at != std::sregex_iterator(); ++at) {
      parsed.labels[(*at)[1]] = (*at)[2];
    }
    samples.push_back(parsed);
  }
  return samples;
}

std::map<std::string, double> check_histograms(const std::vector<Sample>& samples,
                                               const std::map<std::string, std::string>& types) {
  std::map<std::string, double> counts;
  for (const auto& [family, kind] : types) {
    if (kind != "histogram") continue;
    std::map<std::string, std::vector<std::pair<double, double>>> buckets;
    std::map<std::string, double> count;
    for (const auto& sample : samples) {
      auto labels = sample.labels;
      const auto le = labels.count("le") ? labels["le"] : "";
      // With le gone, h_bucket{le="1",path="/"} and h_count{path="/"} both get the key "h,path=/",
      // which is what joins a series' buckets to its count.
      labels.erase("le");
      std::string key = family;
      for (const auto& [name, value] : labels) key += "," + name + "=" + value;
      if (sample.name == family + "_bucket") {
        buckets[key].push_back({le == "+Inf" ? INFINITY : std::stod(le), sample.value});
      } else if (sample.name == family + "_count") {
        count[key] = sample.value;
      }
    }
    EXPECT_FALSE(buckets.empty()) << family;
    for (const auto& [key, series] : buckets) {
      // The buckets stand in the order of the text and are not sorted first, so a series written
      // out of order fails.
      for (std::size_t i = 1; i < series.size(); ++i) {
        EXPECT_LT(series[i - 1].first, series[i].first) << key;
        EXPECT_LE(series[i - 1].second, series[i].second) << key << " is not cumulative";
      }
      EXPECT_TRUE(std::isinf(series.back().first)) << key << " has no +Inf bucket";
      EXPECT_EQ(count.count(key), 1u) << key << " has no _count";
      EXPECT_EQ(series.back().second, count[key]) << key;
      counts[key] = count[key];
    }
  }
  return counts;
}

const Sample* find(const std::vector<Sample>& samples, const std::string& name,
                   const std::map<std::string, std::string>& labels) {
  for (const auto& sample : samples) {
    // The label maps must be equal: a sample with one label more is passed over. The pointer leads
    // into the caller's vector and lasts only as long as that is unchanged.
    if (sample.name == name && sample.labels == labels) return &sample;
  }
  return nullptr;
}

}  // namespace scores_test
