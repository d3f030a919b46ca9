// The frame log's own CRC-32 must name a page exactly as zlib's crc32() does.
#include "run/crc32.h"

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

// Long runs take another way where the processor multiplies without carries: each way this
// one has, over every count of whole 64- and 16-byte blocks and every tail, from several
// starts, continued from any CRC, and a whole page's planes.
TEST(Crc32, AgreesWithZlibOverLongRuns) {
  std::mt19937 random(54321);
  std::vector<std::uint8_t> bytes(4 * 32000 + 64);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  std::vector<std::size_t> lengths = {4 * 32000, 32000, 65536};
  for (std::size_t length = 250; length <= 700; ++length) lengths.push_back(length);
  for (const std::size_t length : lengths) {
    for (const std::size_t offset : {0, 1, 7, 13}) {
      const std::uint8_t* data = bytes.data() + offset;
      const auto before = static_cast<std::uint32_t>(random());
      const auto expected = static_cast<std::uint32_t>(
          crc32(before, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(length)));
      for (const host::CrcWay way : host::crc32_ways_here()) {
        ASSERT_EQ(host::crc32_update_by(way, before, data, length), expected)
            << "way " << static_cast<int>(way) << ", " << offset << "+" << length;
      }
    }
  }
}

}  // namespace
