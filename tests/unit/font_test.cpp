#include "picture/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using pc98::font::full_glyph;
using pc98::font::half_glyph;

constexpr int kRows = 16;

std::vector<std::uint8_t> half_bytes(std::uint8_t code) {
  const std::uint8_t* g = half_glyph(code);
  return {g, g + kRows};
}

// Each row takes two bytes, left half first, so row y sits at bytes 2 * y and 2 * y + 1.
std::vector<std::uint8_t> full_bytes(std::uint16_t jis) {
  const std::uint8_t* g = full_glyph(jis);
  return {g, g + 2 * kRows};
}

bool blank(const std::vector<std::uint8_t>& glyph) {
  return std::all_of(glyph.begin(), glyph.end(), [](std::uint8_t b) { return b == 0; });
}

// Each pass clears the lowest set bit, so the passes count the dots: 68h becomes 60h, 40h, then 0,
// which makes three.
int dots(std::uint8_t byte) {
  int n = 0;
  for (; byte; byte = static_cast<std::uint8_t>(byte & (byte - 1))) ++n;
  return n;
}

// 80h has no JIS X 0201 character and 7F7Fh lies outside the JIS X 0208 table.
const std::vector<std::uint8_t> kHalfReplacement = half_bytes(0x80);
const std::vector<std::uint8_t> kFullReplacement = full_bytes(0x7F7F);

TEST(FontGlyphs, ReplacementsAreVisibleAndUnlikeAnyCharacter) {
  EXPECT_FALSE(blank(kHalfReplacement));
  EXPECT_FALSE(blank(kFullReplacement));
  EXPECT_NE(full_bytes(0x2222), kFullReplacement);  // the white square
  EXPECT_NE(full_bytes(0x2223), kFullReplacement);  // the black square
}

TEST(FontGlyphs, HalfWidthCodesWithAndWithoutCharacters) {
  // 5Ch and 7Eh are the yen sign and the overline here, not ASCII's backslash and tilde; A1h and
  // DFh are the two ends of the katakana range.
  const std::uint8_t drawn[] = {0x41, 0x67, 0x5C, 0x7E, 0xA1, 0xB1, 0xDF};
  for (std::uint8_t code : drawn) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(blank(half_bytes(code)));
    EXPECT_NE(half_bytes(code), kHalfReplacement);
  }
  EXPECT_TRUE(blank(half_bytes(0x20)));  // a space is drawn, and empty
  // 1Fh, A0h and E0h sit right beside the drawn ranges, so a bound that is off by one shows up
  // here.
  const std::uint8_t undrawn[] = {0x00, 0x1F, 0xA0, 0xE0, 0xFF};
  for (std::uint8_t code : undrawn) {
    SCOPED_TRACE(code);
    EXPECT_EQ(half_bytes(code), kHalfReplacement);
  }
}

TEST(FontGlyphs, FullWidthCodesWithAndWithoutCharacters) {
  const std::uint16_t drawn[] = {0x2422, 0x3021, 0x2350, 0x2521, 0x7426};
  for (std::uint16_t jis : drawn) {
    SCOPED_TRACE(jis);
    EXPECT_TRUE(pc98::font::has_full_glyph(jis));
    EXPECT_FALSE(blank(full_bytes(jis)));
    EXPECT_NE(full_bytes(jis), kFullReplacement);
  }
  // A blank glyph does not mean a missing one: the space has a glyph with no dots, while a missing
  // character gets the visible replacement.
  EXPECT_TRUE(pc98::font::has_full_glyph(0x2121));
  EXPECT_TRUE(blank(full_bytes(0x2121)));  // the ideographic space
  // Unassigned cells, NEC's rows (absent from Shinonome) and codes outside the table.
  const std::uint16_t undrawn[] = {0x222F, 0x7427, 0x2921, 0x2D21, 0x2D35, 0x2220, 0x0041, 0xFFFF};
  for (std::uint16_t jis : undrawn) {
    SCOPED_TRACE(jis);
    EXPECT_FALSE(pc98::font::has_full_glyph(jis));
    EXPECT_EQ(full_bytes(jis), kFullReplacement);
  }
}

TEST(FontGlyphs, NecHalfWidthRowsGetAOneCellReplacement) {
  const std::uint16_t nec_half[] = {0x2921, 0x2A50, 0x2B7E};
  for (std::uint16_t jis : nec_half) {
    // Only kRows bytes are read, as this lookup returns a glyph one cell wide; full_glyph answers
    // the same 2921h with the two-cell replacement.
    const std::uint8_t* g = pc98::font::nec_half_glyph(jis);
    EXPECT_EQ(std::vector<std::uint8_t>(g, g + kRows), kHalfReplacement);
  }
}

TEST(FontGlyphs, GlyphsAreUprightWithTheLeftByteFirst) {
  // An A: a narrow apex, and lower down a crossbar at least four dots wide.
  const auto a = half_bytes('A');
  const auto top = std::find_if(a.begin(), a.end(), [](std::uint8_t row) { return row != 0; });
  // Must stop the test on failure: a blank glyph would leave top at the end, where *top is
  // invalid. Passing means top is at row 11 or above, so top + 4 is still inside the 16 rows.
  ASSERT_LT(top - a.begin(), kRows - 4);
  EXPECT_LE(dots(*top), 2);
  EXPECT_TRUE(std::any_of(top + 4, a.end(), [](std::uint8_t row) { return dots(row) >= 4; }));

  // Ｐ: the stem, in the left byte, is inked in more rows than the bowl on the right.
  const auto p = full_bytes(0x2350);
  int left_rows = 0, right_rows = 0;
  for (int y = 0; y < kRows; ++y) {
    left_rows += p[2 * y] ? 1 : 0;
    right_rows += p[2 * y + 1] ? 1 : 0;
  }
  EXPECT_GT(left_rows, right_rows);
}

TEST(FontUnicode, JisX0208AndNecSpecials) {
  struct Case {
    std::uint16_t jis;
    std::uint32_t scalar;
  };
  // 2D21h has a scalar although the font has no glyph for it, so the two lookups need not agree.
  // 2141h, the wave dash, is expected as the full-width tilde FF5Eh.
  const Case cases[] = {
      {0x2121, 0x3000}, {0x2422, 0x3042}, {0x3021, 0x4E9C}, {0x2350, 0xFF30}, {0x2141, 0xFF5E},
      {0x7426, 0x7199}, {0x2D21, 0x2460}, {0x2D35, 0x2160}, {0x2D62, 0x2116}, {0x222F, 0},
      {0x2921, 0},      {0x7F7F, 0},      {0x2220, 0},      {0x0041, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pc98::font::jis_to_unicode(c.jis), c.scalar) << std::hex << c.jis;
}

// The host's own Japanese finds the machine's glyphs: every character the font's codes have
// leads back to the lowest code of that character (NEC's row 0Dh repeats a few of row 02h).
TEST(FontUnicode, BackFromUnicodeToJis) {
  int codes = 0;
  for (std::uint16_t jis = 0x2121; jis <= 0x7E7E; ++jis) {
    const std::uint32_t scalar = pc98::font::jis_to_unicode(jis);
    if (scalar == 0) continue;
    ++codes;
    const std::uint16_t back = pc98::font::unicode_to_jis(scalar);
    EXPECT_LE(back, jis) << std::hex << jis;
    EXPECT_EQ(pc98::font::jis_to_unicode(back), scalar) << std::hex << jis;
  }
  EXPECT_GT(codes, 6000);
  const std::pair<std::uint32_t, std::uint16_t> cases[] = {
      {0x30EA, 0x256A}, {0xFF1A, 0x2127}, {0x3002, 0x2123}, {0x4E9C, 0x3021},
      {0x0041, 0},      {0x1F600, 0},     {0, 0},
  };
  for (const auto& [scalar, jis] : cases) {
    EXPECT_EQ(pc98::font::unicode_to_jis(scalar), jis) << std::hex << scalar;
  }
}

TEST(FontUnicode, JisX0201) {
  struct Case {
    std::uint8_t code;
    std::uint32_t scalar;
  };
  // Katakana keep a fixed distance of FEC0h from their scalars: A1h + FEC0h = FF61h and DFh +
  // FEC0h = FF9Fh.
  const Case cases[] = {
      {0x20, 0x20},   {0x41, 0x41},   {0x7D, 0x7D},   {0x5C, 0xA5}, {0x7E, 0x203E},
      {0xA1, 0xFF61}, {0xB1, 0xFF71}, {0xDF, 0xFF9F}, {0x0A, 0},    {0x7F, 0},
      {0x80, 0},      {0xA0, 0},      {0xE0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pc98::font::half_to_unicode(c.code), c.scalar) << std::hex << int{c.code};
}

TEST(FontUnicode, AppendUtf8) {
  struct Case {
    std::uint32_t scalar;
    std::string bytes;
  };
  // The scalars sit on both sides of each change in length: 7Fh takes one byte, 7FFh two, 800h and
  // FFFFh three, 10000h four. What is no scalar comes out as U+FFFD, EF BF BD.
  const Case cases[] = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0xA5, "\xC2\xA5"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x3042, "\xE3\x81\x82"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xEF\xBF\xBD"},  // a surrogate is no scalar
      {0x110000, "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    // The leading x shows that the bytes are added to the string and do not replace it.
    std::string out = "x";
    pc98::font::append_utf8(out, c.scalar);
    EXPECT_EQ(out, "x" + c.bytes) << std::hex << c.scalar;
  }
}

}  // namespace
