// The Pi decoder's bit reader and colour-code tables, apart so that tests can reach them.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pc98 {

inline std::uint64_t load_be64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

// MSB-first reader over a 64-bit window, refilled a word at a time. Past the end it supplies
// zero bits and remembers how many, so the decoder can tell at each step that it ran dry.
class BitReader {
 public:
  BitReader(const std::uint8_t* data, std::size_t size, std::size_t pos)
      : data_(data), size_(size), pos_(pos) {}

  // Afterwards at least 56 bits are buffered; bits below those are zero or the next real bits.
  void refill() {
    if (pos_ + 8 <= size_) {
      refill_word();
      return;
    }
    while (count_ <= 56) {
      const std::uint64_t byte = pos_ < size_ ? data_[pos_] : 0;
      bits_ |= byte << (56 - count_);
      ++pos_;
      count_ += 8;
    }
  }
  // refill(), unless more bits were taken than the data holds: then false. Only the last
  // 8 bytes of the data need the check.
  bool refill_unless_overrun() {
    if (pos_ + 8 <= size_) {
      refill_word();
      return true;
    }
    if (overrun()) return false;
    refill();
    return true;
  }
  std::uint64_t peek() const { return bits_; }
  void skip(int n) {  // 0 <= n <= the bits buffered
    bits_ <<= n;
    count_ -= n;
  }
  std::uint32_t take(int n) {  // 1 <= n <= 32
    const auto v = static_cast<std::uint32_t>(bits_ >> (64 - n));
    skip(n);
    return v;
  }
  bool overrun() const {
    return pos_ > size_ && static_cast<std::size_t>(count_) < (pos_ - size_) * 8;
  }

 private:
  void refill_word() {
    bits_ |= load_be64(data_ + pos_) >> count_;
    pos_ += static_cast<unsigned>(63 - count_) >> 3;
    count_ |= 56;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_;
  std::uint64_t bits_ = 0;
  int count_ = 0;
};

// --- colour codes ---------------------------------------------------------------------------
// An index k into the left neighbour's table is `1x` for k < 2; otherwise `0`, j one-bits
// (ended by a 0 unless j = planes - 2) and j + 1 bits: k = 2^(j+1) + those bits.

struct PiColourCode {
  std::uint8_t index = 0;
  std::uint8_t length = 0;  // bits
};

constexpr PiColourCode pi_colour_code16(unsigned bits6) {  // the next 6 bits, first in bit 5
  if (bits6 & 32) return {static_cast<std::uint8_t>((bits6 >> 4) & 1), 2};
  if ((bits6 & 16) == 0) return {static_cast<std::uint8_t>(2 + ((bits6 >> 3) & 1)), 3};
  if ((bits6 & 8) == 0) return {static_cast<std::uint8_t>(4 + ((bits6 >> 1) & 3)), 5};
  return {static_cast<std::uint8_t>(8 + (bits6 & 7)), 6};
}

constexpr auto kPiColourCodes16 = [] {
  std::array<PiColourCode, 64> t{};
  for (unsigned b = 0; b < 64; ++b) t[b] = pi_colour_code16(b);
  return t;
}();

// Two 16-colour codes in a row, read from the next 12 bits.
struct PiColourPair {
  std::uint8_t first = 0;
  std::uint8_t second = 0;
  std::uint8_t length = 0;  // of both
};

constexpr auto kPiColourPairs16 = [] {
  std::array<PiColourPair, 4096> t{};
  for (unsigned b = 0; b < 4096; ++b) {
    const PiColourCode a = pi_colour_code16(b >> 6);
    const PiColourCode c = pi_colour_code16((b << a.length >> 6) & 63);
    t[b] = {a.index, c.index, static_cast<std::uint8_t>(a.length + c.length)};
  }
  return t;
}();

// 256 colours: the code's group from its first 8 bits (of which it uses 7 at most).
struct PiColourGroup256 {
  std::uint8_t prefix = 0;  // bits before the offset within the group
  std::uint8_t offset_bits = 0;
  std::uint8_t base = 0;  // the group's first index
};

constexpr auto kPiColourGroups256 = [] {
  std::array<PiColourGroup256, 256> t{};
  for (unsigned b = 0; b < 256; ++b) {
    if (b & 0x80) {
      t[b] = {1, 1, 0};
      continue;
    }
    unsigned j = 0;
    while (j < 6 && ((b >> (6 - j)) & 1)) ++j;
    const unsigned prefix = 1 + j + (j < 6 ? 1 : 0);
    t[b] = {static_cast<std::uint8_t>(prefix), static_cast<std::uint8_t>(j + 1),
            static_cast<std::uint8_t>(2u << j)};
  }
  return t;
}();

// Reads one 256-colour index; needs 14 buffered bits.
inline unsigned read_colour_index256(BitReader& in) {
  const std::uint64_t bits = in.peek();
  const PiColourGroup256 g = kPiColourGroups256[bits >> 56];
  const auto offset = static_cast<unsigned>((bits << g.prefix) >> (64 - g.offset_bits));
  in.skip(g.prefix + g.offset_bits);
  return g.base + offset;
}

}  // namespace pc98
