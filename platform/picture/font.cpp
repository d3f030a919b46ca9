#include "picture/font.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "font_data.h"

namespace pc98::font {
namespace {

constexpr int kCellRows = 16;

// A hatched box one dot inside the cell: unlike any real character (JIS has a plain white
// square, 2222h, and a black one, 2223h), so a missing glyph is plain to see.
template <int kWidth>
constexpr std::array<std::uint8_t, kWidth / 8 * kCellRows> make_replacement() {
  std::array<std::uint8_t, kWidth / 8 * kCellRows> glyph{};
  for (int y = 1; y < kCellRows - 1; ++y) {
    for (int x = 0; x < kWidth - 1; ++x) {
      const bool edge = y == 1 || y == kCellRows - 2 || x == 0 || x == kWidth - 2;
      if (!edge && (x + y) % 2 != 0) continue;
      glyph[static_cast<std::size_t>(y * (kWidth / 8) + x / 8)] |=
          static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  return glyph;
}

constexpr auto kHalfReplacement = make_replacement<8>();
constexpr auto kFullReplacement = make_replacement<16>();

bool bit(const std::uint8_t* bits, std::size_t index) {
  return (bits[index / 8] >> (index % 8)) & 1;
}

// Index into the 94 x 94 JIS X 0208 tables, or -1 outside rows and cells 21h..7Eh.
int jis_index(std::uint16_t jis) {
  const int row = (jis >> 8) - data::kJisFirst;
  const int cell = (jis & 0xFF) - data::kJisFirst;
  if (row < 0 || row >= data::kJisCount || cell < 0 || cell >= data::kJisCount) return -1;
  return row * data::kJisCount + cell;
}

}  // namespace

const std::uint8_t* half_glyph(std::uint8_t code) {
  if (!bit(data::half_present, code)) return kHalfReplacement.data();
  return data::half_glyphs + code * std::size_t{16};
}

bool has_full_glyph(std::uint16_t jis) {
  const int index = jis_index(jis);
  return index >= 0 && bit(data::full_present, static_cast<std::size_t>(index));
}

const std::uint8_t* full_glyph(std::uint16_t jis) {
  if (!has_full_glyph(jis)) return kFullReplacement.data();
  return data::full_glyphs + static_cast<std::size_t>(jis_index(jis)) * 32;
}

// Shinonome has no glyphs for NEC's one-cell rows, so every code there shows the replacement.
const std::uint8_t* nec_half_glyph(std::uint16_t) { return kHalfReplacement.data(); }

std::uint32_t jis_to_unicode(std::uint16_t jis) {
  const int index = jis_index(jis);
  return index < 0 ? 0 : data::jis_unicode[index];
}

std::uint16_t unicode_to_jis(std::uint32_t scalar) {
  // The table turned around once, sorted by scalar and then by code.
  static const std::vector<std::pair<std::uint32_t, std::uint16_t>> by_scalar = [] {
    std::vector<std::pair<std::uint32_t, std::uint16_t>> pairs;
    for (int row = 0; row < data::kJisCount; ++row) {
      for (int cell = 0; cell < data::kJisCount; ++cell) {
        const auto jis =
            static_cast<std::uint16_t>((row + data::kJisFirst) << 8 | (cell + data::kJisFirst));
        if (const std::uint32_t to = jis_to_unicode(jis); to != 0) pairs.emplace_back(to, jis);
      }
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
  }();
  const auto found = std::lower_bound(by_scalar.begin(), by_scalar.end(),
                                      std::make_pair(scalar, std::uint16_t{0}));
  return found != by_scalar.end() && found->first == scalar ? found->second : 0;
}

std::uint32_t half_to_unicode(std::uint8_t code) {
  if (code == 0x5C) return 0x00A5;
  if (code == 0x7E) return 0x203E;
  if (code >= 0x20 && code < 0x7F) return code;
  if (code >= 0xA1 && code <= 0xDF) return 0xFF61u + (code - 0xA1u);
  return 0;
}

void append_utf8(std::string& out, std::uint32_t scalar) {
  if (scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) scalar = 0xFFFD;
  auto put = [&out](std::uint32_t byte) { out += static_cast<char>(byte); };
  if (scalar < 0x80) {
    put(scalar);
  } else if (scalar < 0x800) {
    put(0xC0 | scalar >> 6);
    put(0x80 | (scalar & 0x3F));
  } else if (scalar < 0x10000) {
    put(0xE0 | scalar >> 12);
    put(0x80 | (scalar >> 6 & 0x3F));
    put(0x80 | (scalar & 0x3F));
  } else {
    put(0xF0 | scalar >> 18);
    put(0x80 | (scalar >> 12 & 0x3F));
    put(0x80 | (scalar >> 6 & 0x3F));
    put(0x80 | (scalar & 0x3F));
  }
}

}  // namespace pc98::font
