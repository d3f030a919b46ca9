// libFuzzer target for the Pi decoder and the kit's loader: header parsing, full decoding and
// pi_load of arbitrary bytes. Run with scripts/fuzz.sh pi_decoder; the seed corpus is
// fuzz/corpus/pi_decoder, which the tests replay.
#include <cstddef>
#include <cstdint>

#include "pi_decoder_check.h"
#include "scratch_fuzz_target.h"

namespace {

fuzz_check::ScratchFuzzTarget target("pi_decoder", fuzz_check::pi_decoder_fault);

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  target.initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  target.run(data, size);
  return 0;
}
