// CRC-32 with the zlib polynomial, as the frame log names the screen's content. Our own, so
// that the runner's core needs no zlib where there is none (the browser build).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

// Continues `crc` (0 to start) over `size` bytes, as zlib's crc32() does, the fastest way
// this processor has.
std::uint32_t crc32_update(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

// The ways: tables everywhere; where an x86-64 processor multiplies without carries, folding
// 16-byte blocks. (Folding four blocks at a time in 64-byte registers was slower, 5.9 GB/s
// against 16.5 on the machine measured: bench/frame_log_bench.cpp.)
enum class CrcWay { kTables, kFolding };
// The ways this processor has, the fastest last.
std::vector<CrcWay> crc32_ways_here();
// The same as crc32_update, the way given (one this processor has).
std::uint32_t crc32_update_by(CrcWay way, std::uint32_t crc, const std::uint8_t* data,
                              std::size_t size);

}  // namespace host
