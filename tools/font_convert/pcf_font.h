// Reads the PCF fonts of X11 (gzip-compressed, as installed): the properties, the font box
// from the accelerator table, per-glyph metrics and bitmaps, and the code-to-glyph encoding.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pcf {

using Bytes = std::vector<std::uint8_t>;

// Throws std::runtime_error(message); the tool reports it and exits.
[[noreturn]] void fail(const std::string& message);

struct Metrics {
  int left = 0, right = 0, width = 0, ascent = 0, descent = 0;
};

struct PcfFont {
  std::map<std::string, std::string> properties;
  int ascent = 0, descent = 0;  // the font box, from the accelerator table
  std::vector<Metrics> metrics;
  std::vector<Bytes> rows;  // per glyph: rows of ceil(width / 8) bytes, bit 7 leftmost
  int first_col = 0, last_col = 0, first_row = 0, last_row = 0;
  std::vector<std::uint16_t> glyph_of_code;

  // The glyph index for a code (row in the high byte, column in the low one); -1 for none.
  int glyph(int code) const;
};

// Reads a whole .pcf.gz file; throws std::runtime_error when it cannot.
PcfFont read_pcf(const std::string& path);

}  // namespace pcf
