// Comment text between UTF-8 (the terminal's) and Shift-JIS (the PC-98's), through iconv's
// CP932, which keeps ASCII as ASCII (backslash and tilde included).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pemi2_pi {

// Throws std::runtime_error naming the first character that is not valid UTF-8 or has no
// Shift-JIS form.
std::vector<std::uint8_t> utf8_to_shift_jis(const std::string& utf8);

// Shift-JIS as UTF-8 for a terminal: control bytes as \r, \n, \t or \xNN, a backslash as \\,
// bytes that form no character as \xNN.
std::string shift_jis_to_visible_utf8(const std::vector<std::uint8_t>& sjis);

}  // namespace pemi2_pi
