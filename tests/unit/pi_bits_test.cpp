// The Pi decoder's bit reader against a plain bit-by-bit reading, and its colour-code tables
// against the codes as the format lists them.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "pi/pi_bit_reader.h"

namespace {

using pc98::BitReader;
using Bytes = std::vector<std::uint8_t>;

unsigned bit_at(const Bytes& data, std::size_t bit) {
  return bit < data.size() * 8 ? (data[bit / 8] >> (7 - bit % 8)) & 1 : 0;
}

struct ReadCase {
  const char* what;
  std::size_t size;         // bytes of data
  std::size_t start;        // first byte read
  std::vector<int> widths;  // bits taken per read, repeated until past the end
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.what; }

class BitReaderTest : public ::testing::TestWithParam<ReadCase> {};

// Every read gives the data's next bits, zeros once past the end; overrun() turns true
// exactly when more bits were taken than the data holds, and refill_unless_overrun()
// refuses from then on.
TEST_P(BitReaderTest, ReadsTheBitsInOrderAndNoticesTheEnd) {
  const ReadCase& c = GetParam();
  std::mt19937 rng(static_cast<unsigned>(c.size * 131 + c.start));
  Bytes data(c.size);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  BitReader in(data.data(), data.size(), c.start);
  const std::size_t available = (c.size - c.start) * 8;
  std::size_t taken = 0;
  for (std::size_t i = 0; taken <= available + 64; ++i) {
    const int n = c.widths[i % c.widths.size()];
    const auto width = static_cast<std::size_t>(n);
    ASSERT_EQ(in.refill_unless_overrun(), taken <= available) << "after " << taken << " bits";
    if (taken > available) in.refill();
    std::uint32_t expected = 0;
    for (std::size_t k = 0; k < width; ++k) {
      expected = expected << 1 | bit_at(data, c.start * 8 + taken + k);
    }
    ASSERT_EQ(in.take(n), expected) << "bits " << taken << " to " << taken + width;
    taken += width;
    ASSERT_EQ(in.overrun(), taken > available) << "after " << taken << " bits";
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Reads, BitReaderTest,
    ::testing::Values(
        ReadCase{"empty", 0, 0, {1}},
        ReadCase{"one_byte_bit_by_bit", 1, 0, {1}},
        ReadCase{"seven_bytes_in_threes", 7, 0, {3}},      // never a whole word to load
        ReadCase{"eight_bytes_in_fives", 8, 0, {5}},       // exactly one word
        ReadCase{"nine_bytes_in_sevens", 9, 0, {7}},       // the last refill loads bytes
        ReadCase{"words_in_wide_reads", 40, 0, {32, 31, 1, 17}},  // reads across word ends
        ReadCase{"odd_start", 23, 5, {13, 2, 29}},
        ReadCase{"start_at_the_end", 12, 12, {4}},
        ReadCase{"mixed_narrow", 33, 1, {2, 3, 1, 6, 5}}),
    [](const auto& p) { return std::string(p.param.what); });
// clang-format on

// --- colour codes ---------------------------------------------------------------------------

// Index k's code as the format lists it, as a string of bits.
std::string colour_code(unsigned k, unsigned planes) {
  std::string code;
  auto put_bits = [&code](unsigned v, unsigned n) {
    for (unsigned i = n; i-- > 0;) code.push_back(((v >> i) & 1) ? '1' : '0');
  };
  if (k < 2) {
    code.push_back('1');
    put_bits(k, 1);
    return code;
  }
  unsigned j = 0;
  while ((k >> (j + 2)) != 0) ++j;  // k in [2^(j+1), 2^(j+2))
  code.push_back('0');
  code.append(j, '1');
  if (j + 2 != planes) code.push_back('0');
  put_bits(k - (2u << j), j + 1);
  return code;
}

// The bits of `code` at the top of a word, random bits below.
std::uint64_t word_with(const std::string& code, std::mt19937_64& rng) {
  std::uint64_t w = rng() >> code.size();
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (code[i] == '1') w |= std::uint64_t{1} << (63 - i);
  }
  return w;
}

Bytes bytes_of(std::uint64_t w) {
  Bytes b(8);
  for (int i = 0; i < 8; ++i)
    b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(w >> (56 - 8 * i));
  return b;
}

TEST(PiColourCodeTest, SixteenColourCodesAloneAndInPairs) {
  std::mt19937_64 rng(3);
  for (unsigned k = 0; k < 16; ++k) {
    const std::string code = colour_code(k, 4);
    const std::uint64_t w = word_with(code, rng);
    const pc98::PiColourCode c = pc98::kPiColourCodes16[w >> 58];
    EXPECT_EQ(c.index, k) << code;
    EXPECT_EQ(c.length, code.size()) << code;
    for (unsigned k2 = 0; k2 < 16; ++k2) {
      std::string both = code;
      both.append(colour_code(k2, 4));
      const pc98::PiColourPair p = pc98::kPiColourPairs16[word_with(both, rng) >> 52];
      EXPECT_EQ(p.first, k) << both;
      EXPECT_EQ(p.second, k2) << both;
      EXPECT_EQ(p.length, both.size()) << both;
    }
  }
}

TEST(PiColourCodeTest, TwoHundredFiftySixColourCodes) {
  std::mt19937_64 rng(5);
  for (unsigned k = 0; k < 256; ++k) {
    const std::string code = colour_code(k, 8);
    for (int round = 0; round < 4; ++round) {  // whatever follows the code
      const Bytes data = bytes_of(word_with(code, rng));
      BitReader in(data.data(), data.size(), 0);
      in.refill();
      const std::uint64_t after = in.peek() << code.size();
      EXPECT_EQ(pc98::read_colour_index256(in), k) << code;
      EXPECT_EQ(in.peek(), after) << code << ": the code's bits only are taken";
    }
  }
}

}  // namespace
