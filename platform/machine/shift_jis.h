// Shift-JIS: the byte classes the console decodes, and their JIS X 0208 codes.
//
// Shift-JIS (code page 932) as the console receives it, and the JIS X 0208 codes the text
// screen stores. A JIS code here is (j1 << 8) | j2 with both bytes in 21h-7Eh for the
// standard rows; lead bytes F0h-FCh give user-defined rows above 7Eh.
#pragma once

#include <cstdint>

namespace pc98 {

// The first byte of a two-byte character: 81h-9Fh or E0h-FCh.
bool is_sjis_lead(std::uint8_t b);
// A byte that may follow a lead byte: 40h-7Eh or 80h-FCh.
bool is_sjis_trail(std::uint8_t b);
// The JIS code of the pair s1 s2; meaningful when s1 is a lead byte and s2 a trail byte.
std::uint16_t sjis_to_jis(std::uint8_t s1, std::uint8_t s2);
// NEC's half-width two-byte characters, JIS rows 09h-0Bh (codes 2921h-2B7Eh, Shift-JIS 8540h
// to 869Eh): two bytes of text, one cell on the screen.
bool is_nec_half_width(std::uint16_t jis);

}  // namespace pc98
