// PNG files as colour indices with a palette, through libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pemi2_pi {

struct IndexedImage {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<std::uint8_t> indices;  // row by row
  std::vector<std::uint8_t> palette;  // R, G, B per entry
  unsigned colours() const { return static_cast<unsigned>(palette.size() / 3); }
};

// An indexed PNG gives its indices and palette as they are. Any other PNG gives one index per
// distinct colour, in the order the colours first appear; alpha is ignored. Throws
// std::runtime_error naming the problem (not a PNG, more than 256 colours, an index beyond
// the palette).
IndexedImage read_png(const std::string& path);

// An 8-bit palette PNG's bytes. Throws std::runtime_error if libpng fails.
std::vector<std::uint8_t> palette_png(const IndexedImage& image);

// The same written to `path` as it is. Throws std::runtime_error if the file cannot be written.
void write_palette_png(const std::string& path, const IndexedImage& image);

}  // namespace pemi2_pi
