// A fault that nothing in pemi2 expects (memory running out, here) still ends the program
// with one line and status 1, not with the runtime's abort.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/headless_run.h"

namespace {

TEST(LastResort, AnExceptionThatReachesMainIsOneLineAndStatusOne) {
#ifdef PEMI2_SANITIZED
  GTEST_SKIP() << "the sanitizers bring their own allocator, which a preloaded one cannot fail";
#endif
  headless::Sandbox sandbox;
  // The screenshot's picture (640 x 400 x 3 bytes) is the run's one allocation this large.
  headless::RunOptions options;
  options.environment = {std::string("LD_PRELOAD=") + PEMI2_FAILING_MALLOC,
                         "PEMI2_FAIL_MALLOC_ABOVE=700000"};
  const headless::Result r = sandbox.run({"--screenshot=10:shot.png", "--until=20"}, options);
  EXPECT_EQ(r.exit_status, 1) << r.err;
  EXPECT_EQ(r.err, "pemi2: internal error: std::bad_alloc\n");
  EXPECT_FALSE(std::filesystem::exists(sandbox.dir() / "shot.png"));
}

}  // namespace
