// libFuzzer target for the Pi decoder and the kit's loader: header parsing, full decoding and
// pi_load of arbitrary bytes. Run with scripts/fuzz.sh pi_decoder; the seed corpus is
// fuzz/corpus/pi_decoder, which the tests replay.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "pi_decoder_check.h"

// The check works on files in the current directory: a scratch directory of its own.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/tmp/pemi2-fuzz-XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string failure = fuzz_check::check_pi_decoder(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "pi_decoder: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
