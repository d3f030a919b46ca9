// The encoder's bit writer and its colour tables (one move-to-front table per left neighbour).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace pemi2_pi {

// Bits go out most significant first, bytes filled from bit 7 down.
class BitWriter {
 public:
  void put(std::uint32_t value, unsigned count) {  // count <= 24
    acc_ = (acc_ << count) | (value & ((std::uint32_t{1} << count) - 1));
    used_ += count;
    while (used_ >= 8) {
      used_ -= 8;
      bytes_.push_back(static_cast<std::uint8_t>(acc_ >> used_));
    }
  }
  void put_wide(std::uint64_t value, unsigned count) {  // count <= 64
    for (; count > 16; count -= 16) put(static_cast<std::uint32_t>(value >> (count - 16)), 16);
    put(static_cast<std::uint32_t>(value), count);
  }
  void put_ones(unsigned count) {
    for (; count > 16; count -= 16) put(0xFFFF, 16);
    put(0xFFFF, count);
  }
  // Fills the last byte with zero bits, then appends `padding` zero bits (a multiple of 8).
  std::vector<std::uint8_t> finish(unsigned padding) {
    if (used_ > 0) put(0, 8 - used_);
    bytes_.insert(bytes_.end(), padding / 8, 0);
    return std::move(bytes_);
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t acc_ = 0;
  unsigned used_ = 0;
};

class ColourTables {
 public:
  explicit ColourTables(unsigned planes) : planes_(planes), n_(1u << planes), t_(n_ * n_) {
    // Table c starts c, c-1, ..., 0, n-1, ..., c+1: the left colour itself first.
    for (unsigned c = 0; c < n_; ++c) {
      for (unsigned k = 0; k < n_; ++k) t_[c * n_ + k] = static_cast<std::uint8_t>((c - k) % n_);
    }
  }

  std::uint8_t front(unsigned left) const { return t_[left * n_]; }

  // Code length of `colour` to the right of `left`.
  unsigned bits(unsigned left, unsigned colour) const { return index_bits(index(left, colour)); }

  // Code lengths of a then b to the right of `left`, as the tables stand after a is coded.
  unsigned pair_bits(unsigned left, unsigned a, unsigned b) const {
    const unsigned ka = index(left, a);
    unsigned kb = index(a, b);
    if (a == left && b != a && kb < ka) ++kb;  // a's move to the front shifted b back
    if (a == left && b == a) kb = 0;
    return index_bits(ka) + index_bits(kb);
  }

  // Writes the code for `colour` and moves it to the front of its table.
  template <class Writer>
  void put(Writer& out, unsigned left, unsigned colour) {
    const unsigned k = index(left, colour);
    if (k < 2) {
      out.put(2 | k, 2);
    } else {
      // k in [2^(j+1), 2^(j+2)): 0, j ones, a 0 unless this is the last group, j+1 bits.
      const unsigned j = static_cast<unsigned>(31 - __builtin_clz(k)) - 1;
      out.put(0, 1);
      out.put((1u << j) - 1, j);
      if (j != planes_ - 2) out.put(0, 1);
      out.put(k - (1u << (j + 1)), j + 1);
    }
    std::uint8_t* row = &t_[left * n_];
    std::memmove(row + 1, row, k);
    row[0] = static_cast<std::uint8_t>(colour);
  }

 private:
  unsigned index(unsigned left, unsigned colour) const {
    const std::uint8_t* row = &t_[left * n_];
    return static_cast<unsigned>(std::find(row, row + n_, colour) - row);
  }
  unsigned index_bits(unsigned k) const {
    if (k < 2) return 2;
    const unsigned j = static_cast<unsigned>(31 - __builtin_clz(k)) - 1;
    return 1 + j + (j == planes_ - 2 ? 0 : 1) + j + 1;
  }

  unsigned planes_;
  unsigned n_;
  std::vector<std::uint8_t> t_;
};

}  // namespace pemi2_pi
