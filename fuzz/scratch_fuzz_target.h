// A fuzz target whose check can also go through files in the current directory. That path
// costs system calls, so the fuzzer takes it for a sample of the inputs only, chosen by their
// content so that a finding replays the same way; the corpus replay takes it for every input.
// Files live in a scratch directory of the target's own (under $TMPDIR), entered for that
// input only, so that the paths given to libFuzzer keep their meaning; it goes at exit.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "untraced.h"

namespace fuzz_check {

enum class Files { kUse, kSkip };

// One input in this many goes through the files as well.
inline constexpr std::size_t kFileSample = 16;

FUZZ_UNTRACED inline Files files_for(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  return std::hash<std::string_view>{}(bytes) % kFileSample == 0 ? Files::kUse : Files::kSkip;
}

class ScratchFuzzTarget {
 public:
  using Check = std::string (*)(const std::uint8_t* data, std::size_t size, Files files);

  ScratchFuzzTarget(const char* name, Check check) : name_(name), check_(check) {}

  void initialize() {
    const char* tmp = std::getenv("TMPDIR");
    path_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/pemi2-fuzz-XXXXXX";
    if (!mkdtemp(path_.data())) std::abort();
    std::atexit([] { remove(); });
    scratch_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY);
    own_ = open(".", O_RDONLY | O_DIRECTORY);
    if (scratch_ < 0 || own_ < 0) std::abort();
  }

  // Runs the check on one input; a failure is reported and ends the run as libFuzzer expects.
  FUZZ_UNTRACED void run(const std::uint8_t* data, std::size_t size) const {
    const Files files = files_for(data, size);
    if (files == Files::kUse && fchdir(scratch_) != 0) std::abort();
    const std::string failure = check_(data, size, files);
    if (files == Files::kUse && fchdir(own_) != 0) std::abort();
    if (!failure.empty()) {
      std::fprintf(stderr, "%s: %s\n", name_, failure.c_str());
      remove();
      std::abort();
    }
  }

 private:
  static void remove() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  static inline std::string path_;
  const char* name_;
  Check check_;
  int scratch_ = -1, own_ = -1;
};

}  // namespace fuzz_check
