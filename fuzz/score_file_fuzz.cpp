// libFuzzer target for the best-score file's reader.
// Run with scripts/fuzz.sh score_file; the seed corpus is fuzz/corpus/score_file, which the tests
// replay.
#include <cstddef>
#include <cstdint>

#include "score_file_check.h"
#include "scratch_fuzz_target.h"

namespace {

fuzz_check::ScratchFuzzTarget target("score_file", fuzz_check::score_file_fault);

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  target.initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  target.run(data, size);
  return 0;
}
