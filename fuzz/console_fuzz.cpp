// libFuzzer target for the DOS console: arbitrary bytes printed onto the text screen.
// Run with scripts/fuzz.sh console; the seed corpus is fuzz/corpus/console, which the tests replay.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "console_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string failure = fuzz_check::check_console(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "console: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
