// Turns the installed Shinonome X11 fonts into the text screen's glyph tables.
//
//   font_convert HALF.pcf.gz FULL.pcf.gz OUT.h OUT.cpp
//
// HALF is the 8x16 JIS X 0201 font, FULL the 16x16 JIS X 0208 one. The output holds the
// glyphs as 1-bit rows (bit 7 leftmost), which codes have a glyph, and JIS X 0208 to Unicode
// taken from the C library's converters, so nothing font-derived lives in the repository.
#include <iconv.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "pcf_font.h"

namespace {

using pcf::Bytes;
using pcf::fail;
using pcf::Metrics;
using pcf::PcfFont;
using pcf::read_pcf;

constexpr int kJisFirst = 0x21;
constexpr int kJisCount = 94;  // rows and cells 21h..7Eh

void require_charset(const PcfFont& font, const std::string& path, const std::string& registry) {
  auto it = font.properties.find("CHARSET_REGISTRY");
  std::string found = it == font.properties.end() ? "none" : it->second;
  for (char& c : found) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (found.rfind(registry, 0) != 0)
    fail(path + " has charset " + found + ", expected " + registry);
}

// Places a glyph in a cell of `width` x 16 dots: the font's box (advance x ascent +
// descent) centred in the cell, the glyph at its bearing and baseline inside that box.
Bytes render_cell(const PcfFont& font, int glyph, int width) {
  constexpr int kHeight = 16;
  const int row_bytes = width / 8;
  Bytes cell(static_cast<std::size_t>(row_bytes * kHeight), 0);
  const Metrics& m = font.metrics[static_cast<std::size_t>(glyph)];
  const Bytes& src = font.rows[static_cast<std::size_t>(glyph)];
  const int src_bytes = (m.right - m.left + 7) / 8;
  const int box_x = (width - m.width) / 2;
  const int box_y = (kHeight - (font.ascent + font.descent)) / 2;
  for (int y = 0; y < m.ascent + m.descent; ++y) {
    const int cy = box_y + font.ascent - m.ascent + y;
    for (int x = 0; x < m.right - m.left; ++x) {
      const int cx = box_x + m.left + x;
      const std::uint8_t byte = src[static_cast<std::size_t>(y * src_bytes + x / 8)];
      if (!(byte & (0x80 >> (x % 8))) || cx < 0 || cx >= width || cy < 0 || cy >= kHeight) continue;
      cell[static_cast<std::size_t>(cy * row_bytes + cx / 8)] |=
          static_cast<std::uint8_t>(0x80 >> (cx % 8));
    }
  }
  return cell;
}

// One two-byte character through iconv to UTF-32; 0 when the converter has no mapping.
std::uint32_t convert_one(iconv_t cd, const char (&bytes)[2]) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in_buffer[2] = {bytes[0], bytes[1]};
  unsigned char out_buffer[8] = {};
  char* in = in_buffer;
  char* out = reinterpret_cast<char*>(out_buffer);
  std::size_t in_left = 2, out_left = sizeof out_buffer;
  if (iconv(cd, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1) || in_left != 0 ||
      out_left != 4)
    return 0;
  return out_buffer[0] | out_buffer[1] << 8 | out_buffer[2] << 16 |
         static_cast<std::uint32_t>(out_buffer[3]) << 24;
}

// CP932 first, as it also knows NEC's row 0Dh; EUC-JP for anything it lacks.
std::vector<std::uint16_t> jis_to_unicode_table() {
  iconv_t cp932 = iconv_open("UTF-32LE", "CP932");
  iconv_t euc = iconv_open("UTF-32LE", "EUC-JP");
  if (cp932 == reinterpret_cast<iconv_t>(-1) || euc == reinterpret_cast<iconv_t>(-1))
    fail("the C library lacks the CP932 or EUC-JP converter");
  std::vector<std::uint16_t> table;
  for (int j1 = kJisFirst; j1 < kJisFirst + kJisCount; ++j1)
    for (int j2 = kJisFirst; j2 < kJisFirst + kJisCount; ++j2) {
      const int s1 = ((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0);
      const int s2 = (j1 & 1) ? j2 + (j2 >= 0x60 ? 0x20 : 0x1F) : j2 + 0x7E;
      const char sjis[2] = {static_cast<char>(s1), static_cast<char>(s2)};
      const char eucjp[2] = {static_cast<char>(j1 | 0x80), static_cast<char>(j2 | 0x80)};
      std::uint32_t u = convert_one(cp932, sjis);
      if (u == 0) u = convert_one(euc, eucjp);
      if (u > 0xFFFF) fail("JIS X 0208 mapped outside the BMP");
      table.push_back(static_cast<std::uint16_t>(u));
    }
  iconv_close(cp932);
  iconv_close(euc);
  return table;
}

template <typename T>
void write_array(std::ofstream& out, const char* declaration, const std::vector<T>& values) {
  out << "const " << declaration << " = {";
  for (std::size_t i = 0; i < values.size(); ++i) {
    out << (i % 16 ? " " : "\n    ") << static_cast<unsigned>(values[i]) << ',';
  }
  out << "\n};\n\n";
}

void set_bit(Bytes& bits, std::size_t index) {
  bits[index / 8] |= static_cast<std::uint8_t>(1 << (index % 8));
}

void write_sources(const PcfFont& half, const PcfFont& full, const std::string& header_path,
                   const std::string& source_path) {
  constexpr std::size_t kFullCodes = kJisCount * kJisCount;
  Bytes half_glyphs, half_present(256 / 8, 0), full_glyphs, full_present((kFullCodes + 7) / 8, 0);
  for (int code = 0; code < 256; ++code) {
    // Shinonome also fills 01h-1Fh with DEC line-drawing glyphs and E0h-FFh with blanks;
    // neither is what a PC-98 shows there, so those codes get the replacement.
    const bool jis_x0201 = (code >= 0x20 && code <= 0x7E) || (code >= 0xA1 && code <= 0xDF);
    const int g = jis_x0201 ? half.glyph(code) : -1;
    const Bytes cell = g < 0 ? Bytes(16, 0) : render_cell(half, g, 8);
    if (g >= 0) set_bit(half_present, static_cast<std::size_t>(code));
    half_glyphs.insert(half_glyphs.end(), cell.begin(), cell.end());
  }
  for (std::size_t i = 0; i < kFullCodes; ++i) {
    const int jis =
        static_cast<int>(((kJisFirst + i / kJisCount) << 8) | (kJisFirst + i % kJisCount));
    const int g = full.glyph(jis);
    const Bytes cell = g < 0 ? Bytes(32, 0) : render_cell(full, g, 16);
    if (g >= 0) set_bit(full_present, i);
    full_glyphs.insert(full_glyphs.end(), cell.begin(), cell.end());
  }

  const std::vector<std::uint16_t> unicode = jis_to_unicode_table();

  std::ofstream header(header_path);
  header << "// Generated by font_convert from the installed xfonts-shinonome. Do not edit.\n"
            "#pragma once\n\n#include <cstdint>\n\nnamespace pc98::font::data {\n\n"
            "inline constexpr int kJisFirst = 0x21;\ninline constexpr int kJisCount = 94;\n\n"
            "// Glyph rows, bit 7 leftmost; a set bit in *_present marks a code the font draws.\n"
            "extern const std::uint8_t half_glyphs[256 * 16];\n"
            "extern const std::uint8_t half_present[256 / 8];\n"
            "extern const std::uint8_t full_glyphs[kJisCount * kJisCount * 32];\n"
            "extern const std::uint8_t full_present[(kJisCount * kJisCount + 7) / 8];\n"
            "extern const std::uint16_t jis_unicode[kJisCount * kJisCount];\n\n"
            "}  // namespace pc98::font::data\n";
  std::ofstream source(source_path);
  source << "// Generated by font_convert from the installed xfonts-shinonome. Do not edit.\n"
            "#include \"font_data.h\"\n\nnamespace pc98::font::data {\n\n";
  write_array(source, "std::uint8_t half_glyphs[256 * 16]", half_glyphs);
  write_array(source, "std::uint8_t half_present[256 / 8]", half_present);
  write_array(source, "std::uint8_t full_glyphs[kJisCount * kJisCount * 32]", full_glyphs);
  write_array(source, "std::uint8_t full_present[(kJisCount * kJisCount + 7) / 8]", full_present);
  write_array(source, "std::uint16_t jis_unicode[kJisCount * kJisCount]", unicode);
  source << "}  // namespace pc98::font::data\n";
  header.flush();
  source.flush();
  if (!header || !source) fail("cannot write " + header_path + " / " + source_path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s HALF.pcf.gz FULL.pcf.gz OUT.h OUT.cpp\n", argv[0]);
    return 2;
  }
  try {
    const PcfFont half = read_pcf(argv[1]);
    require_charset(half, argv[1], "JISX0201");
    const PcfFont full = read_pcf(argv[2]);
    require_charset(full, argv[2], "JISX0208");
    write_sources(half, full, argv[3], argv[4]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "font_convert: %s\n", e.what());
    return 1;
  }
  return 0;
}
