// A deliberately plain reading of the Pi format, kept apart from our decoder: one bit
// at a time, the tables as small arrays, the rows above the picture by the c0/c1 parity rule.
// It keeps a record of every step, so tests can check what an encoder wrote, not just the
// pixels it leads to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pi_reference {

using Bytes = std::vector<std::uint8_t>;

struct Step {
  bool literal = false;   // colours spelled out (the same position code again)
  int position = -1;      // the code read, 0 to 4
  std::int64_t at = 0;    // first pixel written, counted from the picture's first pixel
  std::int64_t from = 0;  // copies: first source pixel (negative: the rows above)
  std::int64_t offset = 0;
  std::uint64_t units = 0;  // copies: the length read; literals: units spelled out
};

struct Decoded {
  std::string error;  // empty when the file decoded
  Bytes comment, dummy;
  unsigned mode = 0, aspect_n = 0, aspect_m = 0, planes = 0;
  std::string saver;
  Bytes extension;
  unsigned width = 0, height = 0;
  Bytes palette;  // as stored; empty without one
  Bytes pixels;   // width x height
  std::vector<Step> steps;
  std::size_t stream_start = 0;  // byte where the pixel data begins
  std::size_t bits_used = 0;     // bits of pixel data read
  std::size_t bits_after = 0;    // bits of the file after them
  bool zeros_after = true;       // and whether all of them are zero
};

Decoded decode(const Bytes& file);

}  // namespace pi_reference
