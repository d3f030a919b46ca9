// A fuzz target whose check works on files in the current directory: each input runs in a
// scratch directory of the target's own, entered for that input only, so that the paths
// given to libFuzzer keep their meaning; the directory goes at exit.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzz_check {

class ScratchFuzzTarget {
 public:
  using Check = std::string (*)(const std::uint8_t* data, std::size_t size);

  ScratchFuzzTarget(const char* name, Check check) : name_(name), check_(check) {}

  void initialize() {
    if (!mkdtemp(path_)) std::abort();
    std::atexit([] { remove(); });
    scratch_ = open(path_, O_RDONLY | O_DIRECTORY);
    own_ = open(".", O_RDONLY | O_DIRECTORY);
    if (scratch_ < 0 || own_ < 0) std::abort();
  }

  // Runs the check on one input; a failure is reported and ends the run as libFuzzer expects.
  void run(const std::uint8_t* data, std::size_t size) const {
    if (fchdir(scratch_) != 0) std::abort();
    const std::string failure = check_(data, size);
    if (fchdir(own_) != 0) std::abort();
    if (!failure.empty()) {
      std::fprintf(stderr, "%s: %s\n", name_, failure.c_str());
      std::abort();
    }
  }

 private:
  static void remove() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  static inline char path_[] = "/tmp/pemi2-fuzz-XXXXXX";
  const char* name_;
  Check check_;
  int scratch_ = -1, own_ = -1;
};

}  // namespace fuzz_check
