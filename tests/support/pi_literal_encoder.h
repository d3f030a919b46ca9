// A small, valid Pi encoder for tests and benchmarks: greedy longest copies from the five
// positions, literal runs where nothing matches. Written separately from the decoder (its own
// tables and bit writer), so a round trip checks one against the other. Header-only so the
// benchmark binary can use it too.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pi_test {

// Only `planes` and `copies` shape the pixel stream; the rest goes into the header, apart from
// padding_bytes, which encode_pi appends.
struct PiEncodeOptions {
  unsigned planes = 4;
  // Must not contain 1Ah, which ends it in the header.
  std::vector<std::uint8_t> comment;
  std::vector<std::uint8_t> dummy;  // must not contain 00h
  std::uint8_t mode_low_bits = 0;   // mode bits 0-6; bit 7 follows store_palette
  bool store_palette = true;
  std::vector<std::uint8_t> palette;  // 3 << planes bytes; empty: a grey ramp
  std::uint8_t aspect_n = 0;
  std::uint8_t aspect_m = 0;
  std::array<char, 4> machine{' ', ' ', ' ', ' '};
  std::vector<std::uint8_t> extension;
  bool copies = true;  // false: after the first unit, one literal run to the end
  std::size_t padding_bytes = 4;
};

// Packs bits from the top of each byte down: put(2, 2) and then finish() gives the single byte
// 80h.
class BitWriter {
 public:
  // With `bits` 0 nothing is written, which put_colour relies on for its shortest group.
  void put(std::uint64_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      acc_ = static_cast<std::uint8_t>((acc_ << 1) | ((value >> i) & 1));
      if (++used_ == 8) {
        bytes_.push_back(acc_);
        acc_ = 0;
        used_ = 0;
      }
    }
  }
  void put_string(std::string_view bits) {  // '0' and '1'; anything else is ignored
    for (char c : bits) {
      if (c == '0' || c == '1') put(c == '1' ? 1 : 0, 1);
    }
  }
  std::size_t bit_count() const { return bytes_.size() * 8 + static_cast<std::size_t>(used_); }
  std::vector<std::uint8_t> finish() {  // zero-fills the last byte
    if (used_ > 0) put(0, 8 - used_);
    return bytes_;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint8_t acc_ = 0;
  int used_ = 0;
};

// Everything up to the pixel stream.
inline std::vector<std::uint8_t> pi_header_bytes(const PiEncodeOptions& o, unsigned width,
                                                 unsigned height) {
  std::vector<std::uint8_t> out;
  out.reserve(32 + o.comment.size() + o.dummy.size() + o.extension.size() +
              (std::size_t{3} << o.planes));
  out.push_back('P');
  out.push_back('i');
  out.insert(out.end(), o.comment.begin(), o.comment.end());
  out.push_back(0x1A);
  out.insert(out.end(), o.dummy.begin(), o.dummy.end());
  out.push_back(0x00);
  out.push_back(static_cast<std::uint8_t>((o.mode_low_bits & 0x7F) | (o.store_palette ? 0 : 0x80)));
  out.push_back(o.aspect_n);
  out.push_back(o.aspect_m);
  out.push_back(static_cast<std::uint8_t>(o.planes));
  out.insert(out.end(), o.machine.begin(), o.machine.end());
  const std::size_t ext = o.extension.size();
  out.push_back(static_cast<std::uint8_t>(ext >> 8));
  out.push_back(static_cast<std::uint8_t>(ext));
  out.insert(out.end(), o.extension.begin(), o.extension.end());
  for (unsigned v : {width, height}) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
  }
  if (o.store_palette) {
    const std::size_t n = std::size_t{3} << o.planes;
    // A palette of the wrong length, not just an empty one, gets the ramp, where colour 5 is 05h
    // 05h 05h.
    if (o.palette.size() == n) {
      out.insert(out.end(), o.palette.begin(), o.palette.end());
    } else {
      for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(i / 3));
    }
  }
  return out;
}

// The constructor writes the two seed colours and encode() the rest into the same bit writer, so
// encode() is to be called once per object.
class PiStreamEncoder {
 public:
  PiStreamEncoder(const std::vector<std::uint8_t>& pixels, unsigned width, unsigned height,
                  const PiEncodeOptions& o)
      : w_(width), colours_(1u << o.planes), planes_(o.planes), copies_(o.copies) {
    total_ = std::size_t{width} * height;
    // Room for the farthest copy back, two rows or 4 pixels, so line_[a - off] stays inside line_
    // even at the first pixel. It is even, which puts c0 at the even distances before the picture.
    prefix_ = std::max<std::size_t>(2 * std::size_t{width}, 4);
    const std::uint8_t c0 = pixels[0];
    const std::uint8_t c1 = total_ > 1 ? pixels[1] : pixels[0];
    line_.resize(prefix_);
    for (std::size_t i = 0; i < prefix_; ++i) line_[i] = (i % 2 == 0) ? c0 : c1;
    line_.insert(line_.end(), pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(total_));
    mtf_.resize(std::size_t{colours_} * colours_);
    for (unsigned c = 0; c < colours_; ++c) {
      // Each row starts with its own colour and counts down, wrapping: with 16 colours, row 2 is
      // 2, 1, 0, 15, 14 and so on.
      for (unsigned k = 0; k < colours_; ++k)
        mtf_[c * colours_ + k] = static_cast<std::uint8_t>((c + colours_ - k) % colours_);
    }
    // These two only set the seed pattern; the first two pixels are still encoded by the first
    // step. Both calls also reorder the tables, so a decoder must read them in this order.
    put_colour(0, c0);
    put_colour(c0, c1);
  }

  std::vector<std::uint8_t> encode() {
    const std::size_t end = prefix_ + total_;
    std::size_t at = prefix_;
    int prev = -1;
    bool first = true;
    while (at < end) {
      int best = -1;
      std::size_t best_units = 0;
      for (int pos = 0; pos < 5; ++pos) {
        // Repeating the last copy's code announces literals, so that position cannot serve for a
        // copy now. With copies off only the first step may copy, and it can: position 0 looks
        // back 2 or 4 pixels into the seeds, where c0 and c1 line up.
        if (pos == prev || (!copies_ && !first)) continue;
        const std::size_t units = match_units(at, pos);
        if (units > best_units) {
          best = pos;
          best_units = units;
        }
      }
      first = false;
      if (best >= 0) {
        put_position(best);
        put_length(best_units);
        at += std::min(2 * best_units, end - at);
        prev = best;
        continue;
      }
      // `prev` is 0 to 4 here: the first step finds a copy, and a literal run stops before the end
      // only where any_match has found one.
      put_position(prev);  // the same position again: colours follow
      for (;;) {
        put_colour(line_[at - 1], line_[at]);
        // An odd image's missing last pixel is written as a repeat of the one before.
        put_colour(line_[at], at + 1 < end ? line_[at + 1] : line_[at]);
        at += 2;
        // No continuation bit follows the last unit, as a decoder stops on the pixel count.
        if (at >= end) break;
        const bool match = copies_ && any_match(at);
        bits_.put(match ? 0 : 1, 1);
        if (match) break;
      }
      prev = -1;
    }
    return bits_.finish();
  }

 private:
  std::size_t offset(std::size_t at, int pos) const {
    switch (pos) {
      case 0:
        // Judged once, at the start of a copy, and kept for its whole length.
        return line_[at - 1] == line_[at - 2] ? 2 : 4;
      case 1:
        return w_;
      case 2:
        return 2 * std::size_t{w_};
      case 3:
        // Zero for a width of 1; callers skip it, since a pixel cannot be copied from itself.
        return w_ - 1;
      default:
        return w_ + 1;
    }
  }
  // Whole units at `at` reproduced by copying from `pos`; the spare pixel of an odd image
  // matches anything.
  std::size_t match_units(std::size_t at, int pos) const {
    const std::size_t off = offset(at, pos);
    if (off == 0) return 0;
    const std::size_t end = prefix_ + total_;
    std::size_t units = 0;
    for (std::size_t a = at; a < end; a += 2, ++units) {
      if (line_[a] != line_[a - off]) break;
      if (a + 1 < end && line_[a + 1] != line_[a + 1 - off]) break;
    }
    return units;
  }
  // Must agree with match_units() > 0: a wrong yes would end a literal run with no copy to follow.
  bool any_match(std::size_t at) const {
    for (int pos = 0; pos < 5; ++pos) {
      const std::size_t off = offset(at, pos);
      if (off == 0) continue;
      const std::size_t end = prefix_ + total_;
      if (line_[at] == line_[at - off] && (at + 1 >= end || line_[at + 1] == line_[at + 1 - off])) {
        return true;
      }
    }
    return false;
  }
  void put_colour(unsigned left, unsigned colour) {
    std::uint8_t* t = &mtf_[left * colours_];
    unsigned k = 0;
    while (t[k] != colour) ++k;
    std::rotate(t, t + k, t + k + 1);
    if (k < 2) {
      bits_.put(2 | k, 2);
      return;
    }
    // From 2 up, k falls in groups 2-3, 4-7, 8-15 and so on. For k = 5, j is 1 and the bits are 0,
    // 1, 0, 01. The last group needs no closing 0, because no longer one exists.
    int j = 0;
    while ((k >> (j + 2)) != 0) ++j;
    bits_.put(0, 1);
    bits_.put((1u << j) - 1, j);
    if (j != static_cast<int>(planes_) - 2) bits_.put(0, 1);
    bits_.put(k - (1u << (j + 1)), j + 1);
  }
  void put_position(int pos) {
    static constexpr std::uint8_t kCode[5] = {0, 1, 2, 6, 7};
    bits_.put(kCode[pos], pos < 3 ? 2 : 3);
  }
  // Expects at least 1 unit. For 5 units j is 2: the bits are 110, then 5 - 4 = 1 as 01.
  void put_length(std::size_t units) {
    int j = 0;
    while ((units >> (j + 1)) != 0) ++j;
    bits_.put((std::uint64_t{1} << (j + 1)) - 2, j + 1);  // j ones and a zero
    if (j > 0) bits_.put(units - (std::size_t{1} << j), j);
  }

  unsigned w_;
  unsigned colours_;
  unsigned planes_;
  bool copies_;
  std::size_t total_ = 0;
  std::size_t prefix_ = 0;
  std::vector<std::uint8_t> line_;  // seed pattern, then the image
  // One row of colours_ entries per left neighbour, latest used colour first.
  std::vector<std::uint8_t> mtf_;
  BitWriter bits_;
};

// A complete file for `pixels` (width x height indices, each below 1 << planes).
inline std::vector<std::uint8_t> encode_pi(const std::vector<std::uint8_t>& pixels, unsigned width,
                                           unsigned height, const PiEncodeOptions& o = {}) {
  std::vector<std::uint8_t> out = pi_header_bytes(o, width, height);
  const std::vector<std::uint8_t> stream = PiStreamEncoder(pixels, width, height, o).encode();
  out.insert(out.end(), stream.begin(), stream.end());
  out.insert(out.end(), o.padding_bytes, 0);
  return out;
}

}  // namespace pi_test
