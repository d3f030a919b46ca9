// The font: the text screen's character generator, and the codes' Unicode characters.
//
// 8x16 half-width and 16x16 full-width glyphs, made at build time from the installed
// Shinonome fonts (the tables in the generated font_data.cpp, the lookups in font.cpp), and
// the characters for the text log. A code the font does not draw gets a hatched box, so it is
// never blank.
#pragma once

#include <cstdint>
#include <string>

namespace pc98::font {

// 16 bytes: one per dot row, bit 7 leftmost. Never null (replacement glyph when missing).
const std::uint8_t* half_glyph(std::uint8_t code);
// 32 bytes: 16 rows of two bytes, left byte first. `jis` = (j1 << 8) | j2. Never null.
const std::uint8_t* full_glyph(std::uint16_t jis);
bool has_full_glyph(std::uint16_t jis);
// One-cell glyph for a JIS code of the NEC half-width rows 09h-0Bh (16 bytes). Never null.
const std::uint8_t* nec_half_glyph(std::uint16_t jis);

// Unicode scalar for a JIS X 0208 code (0 when it has none), including NEC's row 0Dh.
std::uint32_t jis_to_unicode(std::uint16_t jis);
// The JIS X 0208 code whose character is `scalar` (0 when none is), the one of lowest code
// where several are: how the host draws its own Japanese with the machine's glyphs.
std::uint16_t unicode_to_jis(std::uint32_t scalar);
// Unicode scalar for a one-byte code as JIS X 0201 (0 when it has none): 5Ch is the yen sign,
// 7Eh the overline, A1h-DFh half-width katakana.
std::uint32_t half_to_unicode(std::uint8_t code);
// Appends `scalar` as UTF-8; a surrogate or a value past U+10FFFF becomes U+FFFD.
void append_utf8(std::string& out, std::uint32_t scalar);

}  // namespace pc98::font
