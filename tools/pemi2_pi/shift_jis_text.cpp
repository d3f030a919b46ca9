/*
 * Converts comment text one character at a time in both directions, so that a problem can be
 * pinned to its byte. The way to Shift-JIS is strict and throws at the first bad character, while
 * the way back escapes whatever it cannot show and carries on.
 */
#include "shift_jis_text.h"

#include <cstdio>
#include <stdexcept>

#include "machine/shift_jis.h"
#include "text/words.h"
#include "text_converter.h"

namespace pemi2_pi {
namespace {

// Length of the UTF-8 sequence that starts with `lead`; 0 if it cannot start one.
std::size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 80h to BFh are continuation bytes, C0h and C1h could only start overlong forms, and F5h and up
  // would pass U+10FFFF.
  if (lead >= 0xC2 && lead < 0xE0) return 2;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xF0 && lead < 0xF5) return 4;
  return 0;
}

std::string hex_byte(unsigned byte) {
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02X", byte & 0xFF);
  return text;
}

// "U+XXXX" for a valid UTF-8 sequence.
std::string code_point(const std::string& character) {
  const auto lead = static_cast<unsigned char>(character[0]);
  // The shift leaves the lead byte's payload: 1Fh, 0Fh or 07h for 2, 3 or 4 bytes. E2 82 AC gives
  // 2, then 82h, then U+20AC.
  unsigned value = character.size() == 1 ? lead : lead & (0x7Fu >> character.size());
  for (std::size_t i = 1; i < character.size(); ++i)
    value = value << 6 | (static_cast<unsigned char>(character[i]) & 0x3Fu);
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", value);
  return text;
}

}  // namespace

std::vector<std::uint8_t> utf8_to_shift_jis(const std::string& utf8) {
  TextConverter to_sjis(TextConverter::kUtf8ToCp932);
  std::string out;
  for (std::size_t at = 0; at < utf8.size();) {
    const std::size_t n = utf8_length(static_cast<unsigned char>(utf8[at]));
    // The length test comes first, so the loop below cannot read past the end when the last
    // sequence is cut short.
    bool valid = n != 0 && at + n <= utf8.size();
    for (std::size_t i = 1; valid && i < n; ++i)
      valid = (static_cast<unsigned char>(utf8[at + i]) & 0xC0) == 0x80;
    if (!valid) {
      throw std::runtime_error(
          host::tr("not UTF-8 at byte %1 (%2)",
                   {std::to_string(at), hex_byte(static_cast<unsigned char>(utf8[at]))}));
    }
    const std::string character = utf8.substr(at, n);
    if (!to_sjis.convert(character, out)) {
      throw std::runtime_error(host::tr("the character \"%1\" (%2, byte %3) has no Shift-JIS form",
                                        {character, code_point(character), std::to_string(at)}));
    }
    at += n;
  }
  return std::vector<std::uint8_t>(out.begin(), out.end());
}

std::string shift_jis_to_visible_utf8(const std::vector<std::uint8_t>& sjis) {
  TextConverter to_utf8(TextConverter::kCp932ToUtf8);
  std::string out;
  for (std::size_t at = 0; at < sjis.size(); ++at) {
    const std::uint8_t b = sjis[at];
    if (b == '\r' || b == '\n' || b == '\t') {
      out += b == '\r' ? "\\r" : b == '\n' ? "\\n" : "\\t";
    } else if (b == '\\') {
      // Doubled so that a backslash followed by n in the text stays distinct from an escaped line
      // feed.
      out += "\\\\";
    } else if (b < 0x20 || b == 0x7F) {
      out += hex_byte(b);
    } else if (b < 0x7F) {
      out += static_cast<char>(b);
    } else if (pc98::is_sjis_lead(b) && at + 1 < sjis.size() && pc98::is_sjis_trail(sjis[at + 1]) &&
               to_utf8.convert({static_cast<char>(b), static_cast<char>(sjis[at + 1])}, out)) {
      // Skips the trail byte, which may itself be 5Ch and would otherwise come out as a backslash.
      // If the pair does not convert, the lead is tried alone and the next byte is examined
      // afresh.
      ++at;
    } else if (!to_utf8.convert(std::string(1, static_cast<char>(b)), out)) {
      out += hex_byte(b);  // no character: a lone lead byte, 80h, A0h, FDh-FFh
    }
  }
  return out;
}

}  // namespace pemi2_pi
