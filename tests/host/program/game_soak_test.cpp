// Two hundred games in a row in one headless run, the left button held so that every results
// screen starts the next game at once: each game starts exactly as the first one does, and
// the program's memory stays flat from the first games to the last.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/headless_run.h"
#include "support/pi_literal_encoder.h"
#include "support/soak.h"

namespace {

const char kStatusAtStart[] = "Score       0     Balls   1    Round   1";

TEST(GameSoak, TwoHundredGamesStartAlikeAndMemoryStaysFlat) {
  const long games = soak_count(200);
  // A splash without a comment, so that the first game's text screen is as blank as the
  // others'; games here last 165 frames on average.
  headless::Sandbox sandbox;
  const std::vector<std::uint8_t> pixels(16 * 8, 3);
  const std::vector<std::uint8_t> image = pi_test::encode_pi(pixels, 16, 8);
  sandbox.write("qx2.pi", std::string(image.begin(), image.end()));
  const long long end = 400 + games * 220;
  sandbox.write("in.txt", "0 0 0 1\n" + std::to_string(end) + " 0 0 2\n");
  headless::RunOptions options;
  options.sample_memory = true;
  // Under AddressSanitizer freed memory waits in quarantine, which would look like growth.
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.environment.push_back("ASAN_OPTIONS=" + std::string(asan ? asan : "") +
                                ":quarantine_size_mb=0");
  const headless::Result r = sandbox.run({"--time=946684800", "--input=in.txt"}, options);
  ASSERT_EQ(r.ending.why, "exit") << r.err;

  // A game's first line shows the start disc on page 0 under the status line of frame 1.
  std::vector<const headless::Frame*> starts;
  for (const headless::Frame& frame : r.frames) {
    if (!starts.empty() && frame.crc == starts.front()->crc) starts.push_back(&frame);
    if (starts.empty() && frame.text[0].find("Score") != std::string::npos) {
      starts.push_back(&frame);
    }
  }
  ASSERT_GE(static_cast<long>(starts.size()), games) << "the games took longer than allowed for";
  const headless::Frame& first = *starts.front();
  EXPECT_EQ(first.text[0], std::string(24, ' ') + kStatusAtStart);
  for (long game = 1; game < games; ++game) {
    const headless::Frame& start = *starts[static_cast<std::size_t>(game)];
    SCOPED_TRACE("game " + std::to_string(game + 1) + " at vblank " + std::to_string(start.v));
    EXPECT_TRUE(start.gfx == first.gfx && start.page == first.page &&
                start.palette == first.palette && start.text == first.text);
  }

  // Memory: what the last third of the run holds against the most the first third held.
  ASSERT_GE(r.resident.size(), 30u) << "too short a run to judge";
  const std::size_t third = r.resident.size() / 3;
  const long early = *std::max_element(r.resident.begin(), r.resident.begin() + third);
  const long late = *std::max_element(r.resident.end() - third, r.resident.end());
  EXPECT_LE(late - early, 2L << 20) << "from " << early << " to " << late << " bytes";
}

}  // namespace
