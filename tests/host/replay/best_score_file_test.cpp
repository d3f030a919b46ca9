// The best score file's number for the host (the page's storage compares saves by it): what
// the game reads, or nothing where the game reads no number.
#include "replay/best_score_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(BestScoreIn, IsTheNumberTheGameReads) {
  struct Case {
    std::string bytes;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"3000.000000", 3000.0},
      {"\xEF\xBB\xBF \r\n-12.5e3x", -12500.0},
      {".5", 0.5},
      {"7.", 7.0},
      {"1e", 1.0},
      {"", std::nullopt},
      {"best", std::nullopt},
      {"1e999", std::nullopt},  // past the largest double: no finite number
      {std::string(4095, ' ') + "5", 5.0},
      {std::string(4096, ' ') + "5", std::nullopt},  // starts past the game's window
      // Read no further than the game does, 64 KiB: 1e9 for a longer reading.
      {"0." + std::string(65600, '0') + "1e65610", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 20));
    EXPECT_EQ(host::best_score_in(c.bytes), c.value);
  }
}

}  // namespace
