// The Pi decoder: a whole Pi image to colour indices, a pure function over a memory buffer.
//
// No file I/O, no global state; every read is bounds-checked, so any input is safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pi/pi_header.h"

namespace pc98 {

// The most pixels a picture may have unless the caller says otherwise, and the most bytes a
// reader of Pi files takes: more than a picture of that many pixels needs, by far.
inline constexpr std::size_t kPiMaxPixels = std::size_t{64} << 20;
inline constexpr std::size_t kPiMaxFileBytes = std::size_t{256} << 20;

// Decodes the whole image into width x height colour indices, row-major. Images wider than
// 2 pixels and the narrow ones alike use the ordinary algorithm. `max_pixels` is checked
// before anything is allocated. `indices` may come in holding anything: its storage is
// reused when large enough, and on an error it is left empty.
PiError decode_pi(const std::uint8_t* data, std::size_t size, PiHeader& header,
                  std::vector<std::uint8_t>& indices, std::size_t max_pixels = kPiMaxPixels);

}  // namespace pc98
