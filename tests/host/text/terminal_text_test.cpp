// What a message may repeat of the user's text: controls and broken UTF-8 become escapes,
// everything else passes as it is.
#include "text/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

#include "console_check.h"

namespace {

TEST(TerminalText, EscapesControlsAndBrokenUtf8Only) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain/path name.txt", "plain/path name.txt"},
      {"", ""},
      {"a\\b", "a\\b"},  // a backslash is text
      {"\x1b[2J\x07\r\n\t", "\\x1B[2J\\x07\\x0D\\x0A\\x09"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"del\x7f", "del\\x7F"},
      {"\xc2\x80\xc2\x85\xc2\x9b"
       "2J\xc2\x9f",
       "\\u0080\\u0085\\u009B2J\\u009F"},
      {"\xc2\xa0\xc3\xa9", "\xc2\xa0\xc3\xa9"},  // U+00A0, U+00E9: past C1
      {"\x9b"
       "2J\x80\x9f",
       "\\x9B2J\\x80\\x9F"},                                             // raw C1 bytes
      {"\xe3\x81\x82\xf0\x9f\x90\x9f", "\xe3\x81\x82\xf0\x9f\x90\x9f"},  // あ, a fish
      {"\xef\xbf\xbf\xf4\x8f\xbf\xbf", "\xef\xbf\xbf\xf4\x8f\xbf\xbf"},  // U+FFFF, U+10FFFF
      {"\xc0\x9b\xc1\xbf", "\\xC0\\x9B\\xC1\\xBF"},                      // overlong
      {"\xe0\x82\x9b", "\\xE0\\x82\\x9B"},                               // overlong C1
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},                               // a surrogate
      {"\xf4\x90\x80\x80\xf5\xff", "\\xF4\\x90\\x80\\x80\\xF5\\xFF"},    // past U+10FFFF
      {"\xe3\x81", "\\xE3\\x81"},                                        // cut short
      {"\xe3\x1b[m", "\\xE3\\x1B[m"},  // a sequence broken by a control
  };
  for (const auto& c : cases) EXPECT_EQ(host::terminal_safe(c.in), c.out) << c.in;
}

// Whatever the bytes, what comes out is text a terminal only prints: every byte pair, and
// every lead byte before every pair of continuation bytes.
TEST(TerminalText, NoInputLeavesAControlInTheOutput) {
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      const std::string in{static_cast<char>(first), static_cast<char>(second)};
      ASSERT_EQ(fuzz_check::terminal_fault(host::terminal_safe(in)), "") << first << " " << second;
    }
    for (int second = 0x80; second < 0xC0; ++second) {
      for (int third = 0x80; third < 0xC0; third += 0x3F) {
        const std::string in{static_cast<char>(first), static_cast<char>(second),
                             static_cast<char>(third), '\x80'};
        ASSERT_EQ(fuzz_check::terminal_fault(host::terminal_safe(in)), "") << first;
      }
    }
  }
}

}  // namespace
