// The frame log's own CRC-32 must name a page exactly as zlib's crc32() does.
#include "crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

TEST(Crc32, AgreesWithZlibAtEveryLengthOffsetAndSplit) {
  std::mt19937 random(12345);
  std::vector<std::uint8_t> bytes(300);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  // Lengths around the eight-byte steps, starting at every alignment.
  for (std::size_t offset = 0; offset < 8; ++offset) {
    for (std::size_t length = 0; length + offset <= 80; ++length) {
      const std::uint8_t* data = bytes.data() + offset;
      const auto expected = static_cast<std::uint32_t>(
          crc32(0L, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(length)));
      EXPECT_EQ(host::crc32_update(0, data, length), expected) << offset << "+" << length;
      // Continued in two pieces, as the log does over the four planes.
      const std::size_t half = length / 3;
      EXPECT_EQ(host::crc32_update(host::crc32_update(0, data, half), data + half, length - half),
                expected)
          << offset << "+" << length << " split at " << half;
    }
  }
  EXPECT_EQ(host::crc32_update(0, reinterpret_cast<const std::uint8_t*>("123456789"), 9),
            0xCBF43926u);  // the standard check value
}

}  // namespace
