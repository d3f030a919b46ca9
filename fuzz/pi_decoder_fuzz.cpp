// libFuzzer target for the Pi decoder: header parsing and full decoding of arbitrary bytes.
// Run with scripts/fuzz.sh; the seed corpus is fuzz/corpus/pi_decoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pi_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pc98::PiHeader header;
  const pc98::PiError header_result = pc98::parse_pi_header(data, size, header);
  std::vector<std::uint8_t> indices;
  const pc98::PiError result = pc98::decode_pi(data, size, header, indices, 1u << 20);
  // A header the decoder accepts must also pass on its own, and a decoded picture is complete.
  if (result == pc98::PiError::kNone) {
    if (header_result != pc98::PiError::kNone) std::abort();
    if (indices.size() != std::size_t{header.width} * header.height) std::abort();
    for (std::uint8_t v : indices) {
      if (v >= header.colours()) std::abort();
    }
  }
  // Decoding into a buffer that holds something else (here the input) changes nothing.
  std::vector<std::uint8_t> reused(data, data + size);
  if (pc98::decode_pi(data, size, header, reused, 1u << 20) != result || reused != indices) {
    std::abort();
  }
  return 0;
}
