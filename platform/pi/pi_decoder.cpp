// Pi decoder. The picture is one long line of width x height pixels, built in 2-pixel units
// that are either copied from one of five nearby places or spelled out as colour codes, each
// an index into a move-to-front table chosen by the left neighbour.
#include "pi/pi_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

#include "pi/pi_bit_reader.h"

namespace pc98 {
namespace {

// --- colour codes ---------------------------------------------------------------------------

// 16 colours: each table packed into one 64-bit word, slot k in nibble k. A literal unit's
// two codes (6 bits at most each) are looked up together in one table of 12 bits.
class Colours16 {
 public:
  Colours16() {
    for (unsigned c = 0; c < 16; ++c) {
      for (unsigned k = 0; k < 16; ++k) tables_[c] |= std::uint64_t{(c - k) & 15} << (4 * k);
    }
  }
  std::uint8_t read(BitReader& in, unsigned left) {
    const PiColourCode code = kPiColourCodes16[in.peek() >> 58];
    in.skip(code.length);
    return move_to_front(left, code.index);
  }
  static constexpr int kUnitsPerRefill = 4;  // a unit and its continuation bit: 13 bits at most
  // Both colours of a unit; needs 12 buffered bits.
  void read_pair(BitReader& in, unsigned left, std::uint8_t* out) {
    const PiColourPair pair = kPiColourPairs16[in.peek() >> 52];
    in.skip(pair.length);
    out[0] = move_to_front(left, pair.first);
    out[1] = move_to_front(out[0], pair.second);
  }

 private:
  // Slot k's colour goes to slot 0: the nibbles above k stay, those below move up one.
  std::uint8_t move_to_front(unsigned left, unsigned k) {
    std::uint64_t& t = tables_[left];
    const auto colour = static_cast<std::uint8_t>((t >> (4 * k)) & 15);
    const std::uint64_t up = t << 4;
    t = (((t ^ up) & kKeptAbove[k]) ^ up) | colour;
    return colour;
  }
  static constexpr auto kKeptAbove = [] {
    std::array<std::uint64_t, 16> masks{};
    for (unsigned k = 0; k < 15; ++k) masks[k] = ~std::uint64_t{0} << (4 * k + 4);
    return masks;
  }();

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
    const unsigned k = read_colour_index256(in);
    std::uint8_t* t = &tables_[left * 256];
    const std::uint8_t colour = t[k];
    if (k < 8) {  // the usual case, without a library call: slots 0..k-1 move up in one word
      std::uint64_t word;
      std::memcpy(&word, t, 8);
      const std::uint64_t moved = ~std::uint64_t{0} >> (56 - 8 * k);  // slots 0..k
      const std::uint64_t up = std::endian::native == std::endian::little ? word << 8 : word >> 8;
      word = (word & ~moved) | (up & moved);
      std::memcpy(t, &word, 8);
    } else {
      std::memmove(t + 1, t, k);
    }
    t[0] = colour;
    return colour;
  }
  static constexpr int kUnitsPerRefill = 1;  // 29 bits at most
  void read_pair(BitReader& in, unsigned left, std::uint8_t* out) {
    out[0] = read(in, left);
    out[1] = read(in, out[0]);
  }

 private:
  std::array<std::uint8_t, 256 * 256> tables_{};
};

// --- positions, lengths, copies -------------------------------------------------------------

constexpr std::uint8_t kPosCode[8] = {0, 0, 1, 1, 2, 2, 3, 4};  // 00 01 10 110 111
constexpr std::uint8_t kPosLen[8] = {2, 2, 2, 2, 2, 2, 3, 3};
constexpr int kMaxLengthPrefix = 32;  // 2^32 units already exceed any 65535 x 65535 image

// Length in 2-pixel units: j one-bits, a zero, j bits v; 2^j + v. False if j is absurd.
// Long codes, which need another refill or two.
bool read_long_length(BitReader& in, std::uint64_t& units) {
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

// Needs 53 buffered bits for the usual codes (j <= 26), which take no further refill.
inline bool read_length(BitReader& in, std::uint64_t& units) {
  const std::uint64_t bits = in.peek();
  const int j = std::countl_one(bits);
  if (j > 26) return read_long_length(in, units);
  units = (std::uint64_t{1} << j) | (((bits << (j + 1)) >> 1) >> (63 - j));
  in.skip(2 * j + 1);
  return true;
}

// Slack after the picture for the spare pixel of an odd size and for copy_back's overshoot.
constexpr std::size_t kSlack = 32;

// Copies n pixels from `off` back, front to back, so an overlapping source repeats itself.
// Works in whole words and may write up to 31 bytes past n: those pixels lie ahead of the
// decoding position and are written again before anything reads them.
inline void copy_back(std::uint8_t* dst, std::size_t off, std::size_t n) {
  const std::uint8_t* src = dst - off;
  if (off >= 32) {
    std::size_t i = 0;
    do {
      std::memcpy(dst + i, src + i, 16);
      std::memcpy(dst + i + 16, src + i + 16, 16);
      i += 32;
    } while (i < n);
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
    std::size_t i = 0;
    do {
      std::memcpy(dst + i, &word, 8);
      std::memcpy(dst + i + 8, &word, 8);
      std::memcpy(dst + i + 16, &word, 8);
      std::memcpy(dst + i + 24, &word, 8);
      i += 32;
    } while (i < n);
  } else if (off >= 8) {
    for (std::size_t i = 0; i < n; i += 8) std::memcpy(dst + i, src + i, 8);
  } else {
    for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
  }
}

// Decodes width x height pixels into `line`, which has kSlack bytes to spare after them.
// Before the first pixel the line reads as the seed pattern c0, c1, c0, ... (c1 just before
// it), which the buffer does not hold: the first steps, which may reach back into it, take a
// careful path (kHead) until no source can lie before the picture.
template <class Colours>
class StreamDecoder {
 public:
  StreamDecoder(Colours& colours, std::uint8_t* line, std::size_t total, std::size_t width)
      : colours_(colours),
        line_(line),
        end_(total),
        offsets_{0, width, 2 * width, width - 1, width + 1},
        head_(std::min(total, std::max<std::size_t>(2 * width, 4))) {}

  PiError run(BitReader& in) {
    in.refill();
    c0_ = colours_.read(in, 0);
    c1_ = colours_.read(in, c0_);
    std::size_t at = 0;
    int prev = -1;  // position code of the last copy; repeating it introduces colours
    PiError e = steps<true>(in, at, prev, head_);
    if (e == PiError::kNone) e = steps<false>(in, at, prev, end_);
    if (e != PiError::kNone) return e;
    return in.overrun() ? PiError::kTruncated : PiError::kNone;
  }

 private:
  // The loop keeps the reader and the position in locals: the picture's byte stores could
  // otherwise alias them and force them through memory at every pixel.
  template <bool kHead>
  PiError steps(BitReader& reader, std::size_t& at_ref, int& prev_ref, std::size_t stop) {
    BitReader in = reader;
    std::size_t at = at_ref;
    int prev = prev_ref;
    std::size_t offsets[5];
    std::copy_n(offsets_, 5, offsets);
    PiError result = PiError::kNone;
    while (at < stop) {
      if (!in.refill_unless_overrun()) {
        result = PiError::kTruncated;
        break;
      }
      const unsigned top = static_cast<unsigned>(in.peek() >> 61);
      const int pos = kPosCode[top];
      in.skip(kPosLen[top]);
      if (pos == prev) {
        prev = -1;
        at = literal<kHead>(in, at);
        continue;
      }
      std::uint64_t units = 0;
      if (!read_length(in, units)) {
        result = PiError::kCorrupt;
        break;
      }
      // Position 0: 2 back after a flat unit, else 4 back (a dither period).
      offsets[0] = before<kHead>(at, 1) == before<kHead>(at, 2) ? 2 : 4;
      const std::size_t off = offsets[pos];
      if (off == 0) {  // up-right at width 1: a pixel copying itself
        result = PiError::kCorrupt;
        break;
      }
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(units * 2, end_ - at));
      if (kHead) {
        head_copy(at, off, n);
      } else {
        copy_back(line_ + at, off, n);
      }
      at += n;
      prev = pos;
    }
    reader = in;
    at_ref = at;
    prev_ref = prev;
    return result;
  }

  // The pixel `back` places before `at`; the seed pattern before the picture.
  template <bool kHead>
  std::uint8_t before(std::size_t at, std::size_t back) const {
    if (kHead && at < back) return ((back - at) & 1) ? c1_ : c0_;
    return line_[at - back];
  }

  // Units of two colours while the continuation bit says so; returns the new position.
  template <bool kHead>
  std::size_t literal(BitReader& in, std::size_t at) {
    // The step's refill left enough bits for the first units and their continuation bits.
    for (;;) {
      for (int unit = 0; unit < Colours::kUnitsPerRefill; ++unit) {
        colours_.read_pair(in, before<kHead>(at, 1), line_ + at);
        at += 2;
        if (at >= end_ || in.take(1) == 0) return at;
      }
      in.refill();
    }
  }

  void head_copy(std::size_t at, std::size_t off, std::size_t n) {
    std::size_t i = 0;
    for (; i < n && at + i < off; ++i) line_[at + i] = ((off - at - i) & 1) ? c1_ : c0_;
    if (i < n) copy_back(line_ + at + i, off, n - i);
  }

  Colours& colours_;
  std::uint8_t* line_;
  std::size_t end_;
  std::size_t offsets_[5];
  std::size_t head_;
  std::uint8_t c0_ = 0;
  std::uint8_t c1_ = 0;
};

}  // namespace

PiError decode_pi(const std::uint8_t* data, std::size_t size, PiHeader& header,
                  std::vector<std::uint8_t>& indices, std::size_t max_pixels) {
  const PiError header_error = parse_pi_header(data, size, header);
  if (header_error != PiError::kNone) {
    indices.clear();
    return header_error;
  }
  const std::uint64_t total = std::uint64_t{header.width} * header.height;
  // Pictures near half the address space (32-bit targets) are refused, not attempted; the
  // bound counts the two rows above the picture and 8 bytes besides, as it always has.
  const std::uint64_t rows_above = std::max<std::uint64_t>(2u * header.width, 4);
  if (total > max_pixels || rows_above + total + 8 > std::numeric_limits<std::size_t>::max() / 2) {
    indices.clear();
    return PiError::kTooLarge;
  }

  PiError result = PiError::kNone;
  try {
    // Every pixel is written before it is read, so a buffer the caller reuses needs no
    // clearing; a new one is not worth copying the old contents into.
    const auto need = static_cast<std::size_t>(total + kSlack);
    if (indices.capacity() < need) indices.clear();
    indices.resize(need);
    BitReader in(data, size, header.data_offset);
    if (header.planes == 4) {
      Colours16 colours;
      result = StreamDecoder(colours, indices.data(), static_cast<std::size_t>(total), header.width)
                   .run(in);
    } else {
      auto colours = std::make_unique<Colours256>();
      result =
          StreamDecoder(*colours, indices.data(), static_cast<std::size_t>(total), header.width)
              .run(in);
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
  indices.resize(static_cast<std::size_t>(total));
  return PiError::kNone;
}

}  // namespace pc98
