// Pi comments between the terminal's UTF-8 and the PC-98's Shift-JIS.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "console_check.h"
#include "shift_jis_text.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(PiCommentText, Utf8BecomesShiftJis) {
  const struct {
    std::string utf8;
    Bytes sjis;
  } cases[] = {
      {"Sink or Swim\r\n",
       {'S', 'i', 'n', 'k', ' ', 'o', 'r', ' ', 'S', 'w', 'i', 'm', '\r', '\n'}},
      {"\\~", {0x5C, 0x7E}},  // ASCII stays ASCII, not yen and overline
      {"ペミロク", {0x83, 0x79, 0x83, 0x7E, 0x83, 0x8D, 0x83, 0x4E}},
      {"ｱ", {0xB1}},                      // half-width katakana: one byte
      {"作①", {0x8D, 0xEC, 0x87, 0x40}},  // NEC's row 13 is there too
  };
  for (const auto& c : cases) EXPECT_EQ(pemi2_pi::utf8_to_shift_jis(c.utf8), c.sjis) << c.utf8;
}

TEST(PiCommentText, WhatShiftJisCannotHoldIsNamed) {
  const struct {
    std::string utf8, message;
  } cases[] = {
      {"ok \xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\" (U+1F600, byte 3) has no Shift-JIS form"},
      {"\xC3\xA9t\xC3\xA9", "U+00E9, byte 0"},
      {"a\xE3\x81", "not UTF-8 at byte 1"},
      {"\xC3(", "not UTF-8 at byte 0"},
  };
  for (const auto& c : cases) {
    try {
      pemi2_pi::utf8_to_shift_jis(c.utf8);
      ADD_FAILURE() << "converted " << c.utf8;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(PiCommentText, ShiftJisShowsAsUtf8WithControlsVisible) {
  const struct {
    Bytes sjis;
    std::string shown;
  } cases[] = {
      {{'U', 's', 'e', 'r', ':', 'x', '\r', '\n', '\t'}, "User:x\\r\\n\\t"},
      {{0x83, 0x79, 0xB1, '\\'}, "ペｱ\\\\"},
      {{0x00, 0x1B, 0x7F}, "\\x00\\x1B\\x7F"},
      {{0x83, '\r'}, "\\x83\\r"},  // a lead byte without its second byte
      {{'a', 0x83}, "a\\x83"},
      {{0x80, 0xA0, 0xFD}, "\\x80\\xA0\\xFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(pemi2_pi::shift_jis_to_visible_utf8(c.sjis), c.shown);
}

// What `info` prints of a comment is text a terminal only prints, whatever the bytes: every
// byte before every other, each pair apart.
TEST(PiCommentText, NoCommentShowsAControlCharacter) {
  for (int lead = 0; lead < 256; ++lead) {
    Bytes sjis;
    for (int trail = 0; trail < 256; ++trail) {
      sjis.insert(sjis.end(), {std::uint8_t(lead), std::uint8_t(trail), ' '});
    }
    const std::string shown = pemi2_pi::shift_jis_to_visible_utf8(sjis);
    EXPECT_EQ(fuzz_check::terminal_fault(shown), "") << "lead byte " << lead;
  }
}

}  // namespace
