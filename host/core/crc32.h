// CRC-32 with the zlib polynomial, as the frame log names the screen's content. Our own, so
// that the runner's core needs no zlib where there is none (the browser build).
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

// Continues `crc` (0 to start) over `size` bytes, as zlib's crc32() does.
std::uint32_t crc32_update(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

}  // namespace host
