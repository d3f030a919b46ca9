// A fault that nothing in pemi2 expects (memory running out, here) still ends the program
// with one line and status 1, not with the runtime's abort.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/headless_run.h"

namespace {

TEST(LastResort, AnExceptionThatReachesMainIsOneLineAndStatusOne) {
#ifdef PEMI2_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
  // Its fault was a 64 MiB script read whole; a script is now read a line at a time, and no
  // input makes the program allocate in proportion to it any more.
  GTEST_SKIP() << "no input exhausts the program's memory since scripts are streamed";
  const std::string prlimit = "/usr/bin/prlimit";
  if (!std::filesystem::exists(prlimit)) GTEST_SKIP() << "needs " << prlimit;
  headless::Sandbox sandbox;
  // A script that fits under the script limit but not, read whole, in 80 MiB of address space.
  sandbox.write("long.txt", std::string(std::size_t{64} << 20, '#') + "\n");
  headless::RunOptions options;
  options.wrapper = {prlimit, "--as=" + std::to_string(80 << 20), "--"};
  const headless::Result r = sandbox.run({"--input=long.txt"}, options);
  EXPECT_EQ(r.exit_status, 1) << r.err;
  EXPECT_EQ(r.err, "pemi2: internal error: std::bad_alloc\n");
}

}  // namespace
