// libFuzzer target for the best-score file's reader.
// Run with scripts/fuzz.sh score_file; the seed corpus is fuzz/corpus/score_file, which the tests
// replay.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "score_file_check.h"

// The check works on files in the current directory: a scratch directory of its own.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/tmp/pemi2-fuzz-XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string failure = fuzz_check::check_score_file(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "score_file: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
