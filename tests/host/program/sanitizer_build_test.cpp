// The sanitizer build is what it claims to be: undefined behaviour stops a process there, and
// the program the whole-program tests run is itself built with the sanitizers.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <string>

#include "support/headless_run.h"

namespace {

#ifdef PEMI2_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

int overflow(int value) { return value + 1; }
// Each result is stored where the optimiser must keep it, so that an optimised build still
// performs the undefined operation instead of dropping it as unused.
volatile int observed = 0;

TEST(SanitizerBuildDeathTest, UndefinedBehaviourStopsTheProcess) {
  if (!kSanitized) GTEST_SKIP() << "not the sanitizer build";
  volatile int biggest = INT_MAX;
  EXPECT_DEATH(observed = overflow(biggest), "signed integer overflow");
  volatile float huge = 1e20f;
  EXPECT_DEATH(observed = static_cast<int>(huge), "outside the range");
}

TEST(SanitizerBuild, TheProgramUnderTestCarriesTheSanitizers) {
  if (!kSanitized) GTEST_SKIP() << "not the sanitizer build";
  std::ifstream in(PEMI2_BINARY, std::ios::binary);
  const std::string binary((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(binary.find("__ubsan_handle_"), std::string::npos) << "no UBSan in " PEMI2_BINARY;
  headless::Sandbox sandbox;
  headless::RunOptions options;
  options.environment.push_back("ASAN_OPTIONS=help=1");
  const headless::Result r = sandbox.run({"--version"}, options);
  EXPECT_NE(r.err.find("AddressSanitizer"), std::string::npos) << "no ASan in " PEMI2_BINARY;
}

}  // namespace
