#include "machine/shift_jis.h"

namespace pc98 {

bool is_sjis_lead(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

bool is_sjis_trail(std::uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

std::uint16_t sjis_to_jis(std::uint8_t s1, std::uint8_t s2) {
  // Each lead byte covers two JIS rows: trail bytes below 9Fh the odd row, the rest the even
  // one. Trail bytes skip 7Fh, hence the different offsets on either side of it.
  const bool odd_row = s2 < 0x9F;
  const int j1 = 2 * (s1 - (s1 >= 0xE0 ? 0xB0 : 0x70)) - (odd_row ? 1 : 0);
  const int j2 = odd_row ? s2 - (s2 >= 0x80 ? 0x20 : 0x1F) : s2 - 0x7E;
  return static_cast<std::uint16_t>(((j1 & 0xFF) << 8) | (j2 & 0xFF));
}

bool is_nec_half_width(std::uint16_t jis) {
  const int row = jis >> 8;
  return row >= 0x29 && row <= 0x2B;
}

}  // namespace pc98
