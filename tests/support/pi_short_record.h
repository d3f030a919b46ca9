// Reads a short extension record of a Pi header (01h start point, 02h transparent colour, 03h
// significant palette bits, 04h colours used): its 4 data bytes as a big-endian number. Only
// the tests look inside the records; the game and the tools keep the area as it is.
#pragma once

#include <cstdint>

#include "pi/pi_header.h"

namespace pi_test {

inline bool find_short_record(const pc98::PiHeader& header, std::uint8_t id, std::uint32_t& value) {
  for (const pc98::PiExtRecord& rec : header.ext_records) {
    if (rec.is_short && rec.id[0] == id) {
      value = (std::uint32_t{rec.data[0]} << 24) | (std::uint32_t{rec.data[1]} << 16) |
              (std::uint32_t{rec.data[2]} << 8) | rec.data[3];
      return true;
    }
  }
  return false;
}

}  // namespace pi_test
