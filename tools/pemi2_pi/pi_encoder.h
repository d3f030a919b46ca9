// Pi encoder: the compressed pixel stream and the complete file around it.
//
// The stream takes, at each 2-pixel unit, the longest copy among the five positions and spells
// the colours out only where no copy pays. It never writes what a decoder could read two
// ways: no copy from the position of the copy just before (that code means "colours follow"),
// no source that overlaps the unit being written (width 1 or 2), none above the two rows that
// stand for the picture's top edge, and no length past the last pixel.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace pemi2_pi {

using Bytes = std::vector<std::uint8_t>;

struct PiPicture {
  unsigned width = 0;   // 1 to 65535
  unsigned height = 0;  // 1 to 65535
  unsigned planes = 4;  // 4 (16 colours) or 8 (256 colours)
  Bytes indices;        // width x height colour indices, row by row, each below 1 << planes
  Bytes palette;        // 3 << planes bytes R, G, B as stored; empty: none (the default)
};

struct PiFileOptions {
  Bytes comment;  // any bytes but 1Ah; normally Shift-JIS
  Bytes dummy;    // any bytes but 00h
  std::uint8_t aspect_n = 0;
  std::uint8_t aspect_m = 0;
  std::array<char, 4> saver{' ', ' ', ' ', ' '};
  Bytes extension;  // at most 65535 bytes, stored as given
};

// Zero bits after the stream, so that decoders that read ahead stay inside the file.
inline constexpr unsigned kEndPaddingBits = 32;

// The pixel stream for `indices` (width x height, each below 1 << planes), end padding
// included. The arguments must be valid (encode_pi_file checks them).
Bytes encode_pi_stream(const Bytes& indices, unsigned width, unsigned height, unsigned planes);

// The whole file. Throws std::invalid_argument with a message naming what is wrong.
Bytes encode_pi_file(const PiPicture& picture, const PiFileOptions& options = {});

}  // namespace pemi2_pi
