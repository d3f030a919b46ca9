// Prometheus' text exposition format (0.0.4) read back as a scraper reads it, for the tests:
// every line a comment or a sample of the grammar, or the test fails naming the line.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace scores_test {

struct Sample {
  std::string name;
  std::map<std::string, std::string> labels;  // values as written (escapes kept)
  double value = 0;
};

// The samples, and each family's TYPE in `types`.
std::vector<Sample> parse_exposition(const std::string& text,
                                     std::map<std::string, std::string>& types);

// Each histogram's series: its buckets ascend in `le`, cumulative, +Inf last and equal to
// `_count` (failures are the test's). Gives the count of each series, keyed by its family and
// labels but `le` ("family,name=value,...").
std::map<std::string, double> check_histograms(const std::vector<Sample>& samples,
                                               const std::map<std::string, std::string>& types);

// The sample of `name` with exactly these labels; nullptr when there is none.
const Sample* find(const std::vector<Sample>& samples, const std::string& name,
                   const std::map<std::string, std::string>& labels = {});

}  // namespace scores_test
