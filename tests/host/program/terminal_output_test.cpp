// What reaches the host's terminal: the emulated console takes every byte a program prints,
// escape sequences and all, but what the host prints of the text screen at the end is plain
// text, with no control character or escape sequence from the console in it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_check.h"
#include "machine/console.h"
#include "machine/text_screen.h"
#include "picture/picture.h"
#include "support/headless_run.h"
#include "support/pi_literal_encoder.h"

namespace {

// The splash comment: a clear, a cursor placement, an operating-system command, a colour, a
// status request a real terminal would answer, a lone C1 introducer, and every byte there is
// but 1Ah, which ends a Pi comment.
std::string hostile_comment() {
  std::string comment =
      "before\x1b[2J\x1b[5;10Hmoved\x1b]0;title\x07\x1b[31m\x1b[6n\x9b"
      "2J";
  for (int byte = 0; byte < 256; ++byte) {
    if (byte != 0x1A) comment += static_cast<char>(byte);
  }
  return comment + "\x1b[0mend";
}

// The text screen as the console shows these bytes after the game's start-up sequences.
std::vector<std::string> as_the_console_shows(const std::string& printed) {
  pc98::TextScreen screen;
  pc98::Console console(screen);
  const std::string start_up = "\x1b[2J\x1b[>5h\x1b[>1h\x1b[>3l";
  console.write(start_up.data(), start_up.size());
  console.write(printed.data(), printed.size());
  std::vector<std::string> rows;
  for (int row = 0; row < pc98::TextScreen::kRows; ++row) {
    rows.push_back(pc98::text_row_utf8(screen, row));
  }
  return rows;
}

TEST(TerminalOutput, AHostileSplashCommentStaysOnTheEmulatedConsole) {
  headless::Sandbox sandbox;
  pi_test::PiEncodeOptions pi;
  const std::string comment = hostile_comment();
  pi.comment.assign(comment.begin(), comment.end());
  const std::vector<std::uint8_t> image =
      pi_test::encode_pi(std::vector<std::uint8_t>(16 * 4, 1), 16, 4, pi);
  sandbox.write("qx2.pi", std::string(image.begin(), image.end()));
  // Past the splash, into the first game: its text stays under the status line.
  const headless::Result r = sandbox.run({"--time=946684800", "--until=400"});
  ASSERT_EQ(r.ending.why, "until") << r.err;

  // "コメント : ", the comment, CR LF: shown as the console shows it, sequences obeyed.
  const std::string label = "\x83\x52\x83\x81\x83\x93\x83\x67 : ";
  EXPECT_EQ(r.at(1).text, as_the_console_shows(label + comment + "\r\n"));
  EXPECT_EQ(r.at(1).text[4].substr(9, 5), "moved");
  EXPECT_EQ(r.first_with_text("before"), -1) << "the clear in the comment takes effect";

  // The terminal gets the text of the screen as it stands at the end, nothing else.
  std::vector<std::string> rows = r.frames.back().text;
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string expected;
  for (const std::string& row : rows) expected += row + "\n";
  EXPECT_EQ(r.out, expected);
  for (const std::string& row : rows) EXPECT_EQ(fuzz_check::terminal_fault(row), "") << row;
  EXPECT_EQ(r.err, "");
}

// Every code a cell can hold prints as plain text: controls as blanks, codes without a
// character as U+FFFD.
TEST(TerminalOutput, EveryCellPrintsWithoutAControlCharacter) {
  pc98::TextScreen screen;
  auto check = [&](std::uint16_t code, bool wide) {
    if (wide) {
      screen.put_wide(0, 0, code, pc98::TextScreen::kDefaultAttr);
    } else {
      screen.put_half(0, 0, code, pc98::TextScreen::kDefaultAttr);
    }
    const std::string text = pc98::text_row_utf8(screen, 0);
    EXPECT_EQ(fuzz_check::terminal_fault(text), "") << std::hex << code << (wide ? " wide" : "");
  };
  for (int code = 0; code <= 0xFF; ++code) check(static_cast<std::uint16_t>(code), false);
  for (int j1 = 0x29; j1 <= 0x2B; ++j1) {
    for (int j2 = 0x21; j2 <= 0x7E; ++j2) check(static_cast<std::uint16_t>(j1 << 8 | j2), false);
  }
  for (int j1 = 0x21; j1 <= 0x98; ++j1) {
    for (int j2 = 0x21; j2 <= 0x7E; ++j2) check(static_cast<std::uint16_t>(j1 << 8 | j2), true);
  }
}

}  // namespace
