// Pi decoder. The picture is one long line of width x height pixels, built in 2-pixel units
// that are either copied from one of five nearby places or spelled out as colour codes, each
// an index into a move-to-front table chosen by the left neighbour.
#include "pi_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

namespace pc98 {
namespace {

// --- bit stream -----------------------------------------------------------------------------

std::uint64_t load_be64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

// MSB-first reader over a 64-bit window. Past the end it supplies zero bits and remembers how
// many, so the decoder can tell afterwards (cheaply, once per code group) that it ran dry.
class BitReader {
 public:
  BitReader(const std::uint8_t* data, std::size_t size, std::size_t pos)
      : data_(data), size_(size), pos_(pos) {}

  // Afterwards at least 56 bits are buffered; bits below those are zero or the next real bits.
  void refill() {
    if (pos_ + 8 <= size_) {
      bits_ |= load_be64(data_ + pos_) >> count_;
      pos_ += static_cast<unsigned>(63 - count_) >> 3;
      count_ |= 56;
      return;
    }
    while (count_ <= 56) {
      const std::uint64_t byte = pos_ < size_ ? data_[pos_] : 0;
      bits_ |= byte << (56 - count_);
      ++pos_;
      count_ += 8;
    }
  }
  std::uint64_t peek() const { return bits_; }
  void skip(int n) {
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
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_;
  std::uint64_t bits_ = 0;
  int count_ = 0;
};

// --- colour codes ---------------------------------------------------------------------------

// Look-up tables from the next `kBits` stream bits to (index << 4 | code length). Index 0-1
// is `1x`; otherwise `0`, j one-bits (j < planes - 2 ends with a 0), then j + 1 bits.
template <int kBits>
constexpr std::array<std::uint16_t, 1u << kBits> make_colour_lut(int planes) {
  std::array<std::uint16_t, 1u << kBits> lut{};
  for (unsigned k = 0; k < (1u << planes); ++k) {
    unsigned code = 0;
    int len = 0;
    if (k < 2) {
      code = 2 | k;
      len = 2;
    } else {
      int j = 0;
      while ((k >> (j + 2)) != 0) ++j;  // k in [2^(j+1), 2^(j+2))
      const bool last = j == planes - 2;
      code = (((1u << j) - 1) << (last ? 0 : 1));
      len = 1 + j + (last ? 0 : 1);
      code = (code << (j + 1)) | (k - (1u << (j + 1)));
      len += j + 1;
    }
    const int spare = kBits - len;
    for (unsigned s = 0; s < (1u << spare); ++s) {
      lut[(code << spare) | s] = static_cast<std::uint16_t>((k << 4) | static_cast<unsigned>(len));
    }
  }
  return lut;
}
constexpr auto kLut16 = make_colour_lut<6>(4);
constexpr auto kLut256 = make_colour_lut<14>(8);

// 16 colours: each table packed into one 64-bit word, slot k in nibble k.
class Colours16 {
 public:
  Colours16() {
    for (unsigned c = 0; c < 16; ++c) {
      for (unsigned k = 0; k < 16; ++k) tables_[c] |= std::uint64_t{(c - k) & 15} << (4 * k);
    }
  }
  std::uint8_t read(BitReader& in, unsigned left) {
    const unsigned entry = kLut16[in.peek() >> 58];
    in.skip(static_cast<int>(entry & 15));
    const unsigned shift = (entry >> 4) * 4;
    std::uint64_t& t = tables_[left];
    const auto colour = static_cast<std::uint8_t>((t >> shift) & 15);
    const std::uint64_t below = t & ~(~std::uint64_t{0} << shift);
    const std::uint64_t above = t & (~std::uint64_t{0} << shift << 4);
    t = above | (below << 4) | colour;
    return colour;
  }

 private:
  std::array<std::uint64_t, 16> tables_{};
};

class Colours256 {
 public:
  Colours256() {
    // Row c is c, c-1, ..., a window into one descending run 255, 254, ..., 0, 255, ..., 0.
    std::uint8_t run[512];
    for (unsigned i = 0; i < 512; ++i) run[i] = static_cast<std::uint8_t>(255 - i);
    for (unsigned c = 0; c < 256; ++c) std::memcpy(&tables_[c * 256], run + 255 - c, 256);
  }
  std::uint8_t read(BitReader& in, unsigned left) {
    const unsigned entry = kLut256[in.peek() >> 50];
    in.skip(static_cast<int>(entry & 15));
    const unsigned k = entry >> 4;
    std::uint8_t* t = &tables_[left * 256];
    const std::uint8_t colour = t[k];
    std::memmove(t + 1, t, k);
    t[0] = colour;
    return colour;
  }

 private:
  std::array<std::uint8_t, 256 * 256> tables_{};
};

// --- positions, lengths, copies -------------------------------------------------------------

constexpr std::uint8_t kPosCode[8] = {0, 0, 1, 1, 2, 2, 3, 4};  // 00 01 10 110 111
constexpr std::uint8_t kPosLen[8] = {2, 2, 2, 2, 2, 2, 3, 3};
constexpr int kMaxLengthPrefix = 32;  // 2^32 units already exceed any 65535 x 65535 image

// Length in 2-pixel units: j one-bits, a zero, j bits v; 2^j + v. False if j is absurd.
bool read_length(BitReader& in, std::uint64_t& units) {
  in.refill();
  const int j = std::countl_one(in.peek());
  if (j > kMaxLengthPrefix) return false;
  in.skip(j + 1);
  units = 1;
  if (j > 0) {
    in.refill();
    units = (std::uint64_t{1} << j) | in.take(j);
  }
  return true;
}

// Slack after the image for copy_back's whole-word stores.
constexpr std::size_t kSlack = 8;

// Copies n pixels from `off` back, front to back, so an overlapping source repeats itself.
// Works in 8-byte words and may write up to 7 bytes past n: those pixels lie ahead of the
// decoding position and are written again before anything reads them.
void copy_back(std::uint8_t* dst, std::size_t off, std::size_t n) {
  const std::uint8_t* src = dst - off;
  if (off >= n && n > 64) {
    std::memcpy(dst, src, n);
  } else if (off >= 8) {
    for (std::size_t i = 0; i < n; i += 8) std::memcpy(dst + i, src + i, 8);
  } else if (off == 2 || off == 4) {  // flat colour or a dither period: repeat one word
    std::uint64_t word = 0;
    if (off == 2) {
      std::uint16_t unit;
      std::memcpy(&unit, src, 2);
      word = unit * std::uint64_t{0x0001000100010001};
    } else {
      std::uint32_t unit;
      std::memcpy(&unit, src, 4);
      word = unit * std::uint64_t{0x0000000100000001};
    }
    for (std::size_t i = 0; i < n; i += 8) std::memcpy(dst + i, &word, 8);
  } else {
    for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
  }
}

// Decodes into line[prefix, prefix + total); line[0, prefix) receives the seed pattern that
// stands for the rows above the image, and the kSlack bytes after the image take the spare
// pixel of an odd-sized image and copy_back's overshoot.
template <class Colours>
PiError decode_stream(BitReader& in, Colours& colours, std::uint8_t* line, std::size_t prefix,
                      std::size_t total, std::size_t width) {
  in.refill();
  const std::uint8_t c0 = colours.read(in, 0);
  const std::uint8_t c1 = colours.read(in, c0);
  for (std::size_t i = 0; i < prefix; ++i) line[i] = (i & 1) ? c1 : c0;

  const std::size_t offsets[5] = {0, width, 2 * width, width - 1, width + 1};
  const std::size_t end = prefix + total;
  std::size_t at = prefix;
  int prev = -1;  // position code of the last copy; repeating it introduces colours
  while (at < end) {
    if (in.overrun()) return PiError::kTruncated;
    in.refill();
    const unsigned top = static_cast<unsigned>(in.peek() >> 61);
    const int pos = kPosCode[top];
    in.skip(kPosLen[top]);
    if (pos == prev) {
      prev = -1;
      for (;;) {
        in.refill();
        line[at] = colours.read(in, line[at - 1]);
        line[at + 1] = colours.read(in, line[at]);
        at += 2;
        if (at >= end || in.take(1) == 0) break;
      }
    } else {
      std::uint64_t units = 0;
      if (!read_length(in, units)) return PiError::kCorrupt;
      const std::size_t off = pos == 0 ? (line[at - 1] == line[at - 2] ? 2 : 4) : offsets[pos];
      if (off == 0) return PiError::kCorrupt;  // up-right at width 1: a pixel copying itself
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(units * 2, end - at));
      copy_back(line + at, off, n);
      at += n;
      prev = pos;
    }
  }
  return in.overrun() ? PiError::kTruncated : PiError::kNone;
}

}  // namespace

PiError decode_pi(const std::uint8_t* data, std::size_t size, PiHeader& header,
                  std::vector<std::uint8_t>& indices, std::size_t max_pixels) {
  indices.clear();
  const PiError header_error = parse_pi_header(data, size, header);
  if (header_error != PiError::kNone) return header_error;

  const std::uint64_t total = std::uint64_t{header.width} * header.height;
  const std::uint64_t prefix = std::max<std::uint64_t>(2u * header.width, 4);  // even
  if (total > max_pixels || prefix + total + kSlack > std::numeric_limits<std::size_t>::max() / 2) {
    return PiError::kTooLarge;
  }

  PiError result = PiError::kNone;
  try {
    indices.resize(static_cast<std::size_t>(prefix + total + kSlack));
    BitReader in(data, size, header.data_offset);
    if (header.planes == 4) {
      Colours16 colours;
      result = decode_stream(in, colours, indices.data(), static_cast<std::size_t>(prefix),
                             static_cast<std::size_t>(total), header.width);
    } else {
      auto colours = std::make_unique<Colours256>();
      result = decode_stream(in, *colours, indices.data(), static_cast<std::size_t>(prefix),
                             static_cast<std::size_t>(total), header.width);
    }
  } catch (const std::bad_alloc&) {
    result = PiError::kNoMemory;
  } catch (const std::length_error&) {
    result = PiError::kTooLarge;
  }
  if (result != PiError::kNone) {
    indices.clear();
    return result;
  }
  std::memmove(indices.data(), indices.data() + prefix, static_cast<std::size_t>(total));
  indices.resize(static_cast<std::size_t>(total));
  return PiError::kNone;
}

}  // namespace pc98
