// The fuzz targets' corpora, replayed through the same checks the fuzzers make: each file is
// an input that once reached new code, and none may break what the checks demand.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "console_check.h"
#include "pi_decoder_check.h"
#include "score_file_check.h"
#include "support/scratch_directory.h"
#ifdef PEMI2_BINARY  // built with the host, whose parser this is
#include "input_script_check.h"
#endif

namespace {

namespace fs = std::filesystem;

struct Target {
  const char* name;
  std::function<std::string(const std::uint8_t*, std::size_t)> check;
};

class FuzzCorpus : public testing::TestWithParam<Target> {};

TEST_P(FuzzCorpus, EveryInputPassesTheChecks) {
  const fs::path dir = fs::path(PEMI2_FUZZ_CORPUS) / GetParam().name;
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
  ASSERT_FALSE(files.empty()) << dir;
  ScratchDirectory scratch;  // the checks that need files write them here
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    EXPECT_EQ(GetParam().check(bytes.data(), bytes.size()), "") << file;
  }
}

const Target kTargets[] = {
    {"pi_decoder", fuzz_check::check_pi_decoder},
#ifdef PEMI2_BINARY
    {"input_script", fuzz_check::check_input_script},
#endif
    {"console", fuzz_check::check_console},
    {"score_file", fuzz_check::check_score_file},
};

std::string target_name(const testing::TestParamInfo<Target>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus, testing::ValuesIn(kTargets), target_name);

}  // namespace
