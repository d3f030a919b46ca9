// The Pi pixel stream. The picture is one long line; the two rows above it are filled with the
// seed colours c0 c1 c0 c1 ..., as every decoder assumes. Work goes in 2-pixel units.
#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "pi_bit_writer.h"
#include "pi_encoder.h"

namespace pemi2_pi {
namespace {

constexpr int kNone = -1;  // no copy just before: any position code is a copy

unsigned position_bits(int pos) { return pos < 3 ? 2 : 3; }

// Index of the first pixel from `a` on (below `end`) that differs from the one `off` back.
std::size_t first_difference(const std::uint8_t* line, std::size_t a, std::size_t end,
                             std::size_t off) {
  if constexpr (std::endian::native == std::endian::little) {
    for (; a + 8 <= end; a += 8) {
      std::uint64_t here, there;
      std::memcpy(&here, line + a, 8);
      std::memcpy(&there, line + a - off, 8);
      if (here != there) return a + static_cast<std::size_t>(std::countr_zero(here ^ there) / 8);
    }
  }
  for (; a < end && line[a] == line[a - off]; ++a) {
  }
  return a;
}

class StreamEncoder {
 public:
  StreamEncoder(const Bytes& indices, unsigned width, unsigned height, unsigned planes)
      : width_(width),
        start_(2 * std::size_t{width}),
        end_(start_ + std::size_t{width} * height),
        colours_(planes) {
    const std::uint8_t c0 = indices[0];
    const std::uint8_t c1 = indices.size() > 1 ? indices[1] : c0;
    line_.resize(end_ + 1);  // room for the spare pixel of an odd count
    for (std::size_t i = 0; i < start_; ++i) line_[i] = i % 2 == 0 ? c0 : c1;
    std::copy(indices.begin(), indices.end(), line_.begin() + static_cast<std::ptrdiff_t>(start_));
  }

  Bytes run() {
    const std::uint8_t c0 = line_[0], c1 = line_[1];
    colours_.put(bits_, 0, c0);
    colours_.put(bits_, c0, c1);
    std::size_t at = start_;
    int prev = kNone;
    while (at < end_) {
      const Copy copy = longest_copy(at, prev);
      if (copy.units > 0 && (prev == kNone || copy_pays(copy, at, prev, false))) {
        put_position(copy.pos);
        put_length(copy.units);
        at = std::min(end_, at + 2 * copy.units);
        prev = copy.pos;
        continue;
      }
      if (prev == kNone) throw std::logic_error("Pi encoder: no copy where one is needed");
      put_position(prev);  // the same position again: colours follow
      for (;;) {
        put_literal_unit(at);
        at += 2;
        if (at >= end_) break;
        const Copy next = longest_copy(at, kNone);
        const bool stop = next.units > 0 && copy_pays(next, at, kNone, true);
        bits_.put(stop ? 0 : 1, 1);
        if (stop) break;
      }
      prev = kNone;
    }
    return bits_.finish(kEndPaddingBits);
  }

 private:
  struct Copy {
    int pos = kNone;
    std::size_t units = 0;
  };

  // How far back position `pos` copies from at `at`; 0 where it must not be used: a source
  // overlapping the unit itself (widths 1 and 2) or above the two rows over the picture.
  std::size_t source_offset(std::size_t at, int pos) const {
    std::size_t off = 0;
    switch (pos) {
      case 0:
        off = line_[at - 1] == line_[at - 2] ? 2 : 4;
        break;
      case 1:
        off = width_;
        break;
      case 2:
        off = 2 * width_;
        break;
      case 3:
        off = width_ - 1;
        break;
      default:
        off = width_ + 1;
        break;
    }
    return off >= 2 && off <= at ? off : 0;
  }

  // Whole units from `at` that a copy from `pos` reproduces; the spare pixel matches anything.
  std::size_t match_units(std::size_t at, int pos) const {
    const std::size_t off = source_offset(at, pos);
    if (off == 0) return 0;
    const std::size_t differs = first_difference(line_.data(), at, end_, off);
    return differs == end_ ? (end_ - at + 1) / 2 : (differs - at) / 2;
  }

  // The longest copy; on a tie the position with the shorter code.
  Copy longest_copy(std::size_t at, int excluded) const {
    Copy best;
    for (int pos = 0; pos < 5; ++pos) {
      if (pos == excluded) continue;
      const std::size_t units = match_units(at, pos);
      if (units > best.units) best = {pos, units};
    }
    return best;
  }

  // A copy of two units or more always costs fewer bits than the colours it stands for (at
  // least 5 bits a unit). A single unit is weighed against its colours, counting the code
  // that returns to colours after it when no copy follows.
  bool copy_pays(const Copy& copy, std::size_t at, int prev, bool in_literal) const {
    if (copy.units >= 2) return true;
    const std::size_t after = at + 2;
    const bool last = after >= end_;
    const bool copy_follows = last || longest_copy(after, copy.pos).units > 0;
    const unsigned copy_bits = (in_literal ? 1 : 0) + position_bits(copy.pos) + 1 +
                               (copy_follows ? 0 : position_bits(copy.pos));
    const unsigned literal_bits =
        (in_literal ? 1 : position_bits(prev)) + unit_colour_bits(at) + (last ? 0 : 1);
    return copy_bits < literal_bits;
  }

  unsigned unit_colour_bits(std::size_t at) const {
    if (at + 1 >= end_) return colours_.bits(line_[at - 1], line_[at]) + 2;
    return colours_.pair_bits(line_[at - 1], line_[at], line_[at + 1]);
  }

  void put_literal_unit(std::size_t at) {
    colours_.put(bits_, line_[at - 1], line_[at]);
    // The spare pixel of an odd count: decoders drop it, so it takes the cheapest code.
    if (at + 1 >= end_) line_[at + 1] = colours_.front(line_[at]);
    colours_.put(bits_, line_[at], line_[at + 1]);
  }

  void put_position(int pos) {
    static constexpr std::uint8_t kCode[5] = {0b00, 0b01, 0b10, 0b110, 0b111};
    bits_.put(kCode[pos], position_bits(pos));
  }

  // j one-bits, a zero, then the j bits below the leading one: units = 2^j + v.
  void put_length(std::size_t units) {
    const auto j = static_cast<unsigned>(std::bit_width(units) - 1);
    bits_.put_ones(j);
    bits_.put(0, 1);
    bits_.put_wide(units - (std::size_t{1} << j), j);
  }

  std::size_t width_, start_, end_;
  Bytes line_;  // the two rows above the picture, the picture, the spare pixel
  ColourTables colours_;
  BitWriter bits_;
};

}  // namespace

Bytes encode_pi_stream(const Bytes& indices, unsigned width, unsigned height, unsigned planes) {
  return StreamEncoder(indices, width, height, planes).run();
}

}  // namespace pemi2_pi
