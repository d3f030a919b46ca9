// libFuzzer target for the input-script parser.
// Run with scripts/fuzz.sh input_script; the seed corpus is fuzz/corpus/input_script, which the
// tests replay.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "input_script_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string failure = fuzz_check::check_input_script(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "input_script: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
