// Recorded games replayed headless, compared with known-good digests of their frame logs
// (checked, when they were made, against an independent reading of the game's rules). A
// difference anywhere in a run changes the log's CRC; the checkpoints say roughly where.
//
// After a change that is meant to alter the frame log, make the digests anew with
//   PEMI2_UPDATE_REPLAYS=1 pemi2_tests --gtest_filter='Replay*'
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/headless_run.h"

namespace {

namespace fs = std::filesystem;

const fs::path kReplays = fs::path(PEMI2_SOURCE_DIR) / "tests" / "data" / "replays";
constexpr long long kCheckpointEvery = 100;

std::string digest(const headless::Result& run) {
  std::ostringstream out;
  const auto crc = crc32(0L, reinterpret_cast<const Bytef*>(run.log_text.data()),
                         static_cast<uInt>(run.log_text.size()));
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08lx", static_cast<unsigned long>(crc));
  out << "lines " << run.frames.size() + 1 << "\nlog-crc " << hex << "\nend " << run.ending.why
      << " " << run.ending.v << "\n";
  for (const auto& frame : run.frames) {
    if (frame.v % kCheckpointEvery != 0) continue;
    out << "v " << frame.v << " page " << frame.page << " crc " << frame.crc << " | "
        << frame.text[0] << "\n";
  }
  return out.str();
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class Replay : public testing::TestWithParam<std::string> {};

TEST_P(Replay, FrameLogMatchesItsDigest) {
  headless::Sandbox sandbox;
  sandbox.write("script.txt", read(kReplays / (GetParam() + ".txt")));
  const auto run = sandbox.run({"--input=script.txt"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const fs::path expected_path = kReplays / (GetParam() + ".digest");
  const std::string actual = digest(run);
  if (std::getenv("PEMI2_UPDATE_REPLAYS")) {
    std::ofstream(expected_path, std::ios::binary) << actual;
    GTEST_SKIP() << "wrote " << expected_path;
  }
  const std::string expected = read(expected_path);
  ASSERT_FALSE(expected.empty()) << "no digest at " << expected_path;
  // Line by line, so the first checkpoint that differs is the one reported.
  std::istringstream want(expected), got(actual);
  std::string want_line, got_line;
  while (std::getline(want, want_line)) {
    std::getline(got, got_line);
    ASSERT_EQ(got_line, want_line) << GetParam();
  }
  EXPECT_EQ(actual, expected);
}

INSTANTIATE_TEST_SUITE_P(Games, Replay,
                         testing::Values("first_run", "random_1", "random_2", "random_3",
                                         "random_4", "five_rounds"),
                         [](const auto& param_info) { return param_info.param; });

}  // namespace
