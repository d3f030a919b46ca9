/*
 * Feeds whole scripts as text to the input script parser and checks the time and mouse events that
 * come back, or the error text when a script is refused. The last test closes the loop, sending
 * the output of the line formatters back through the parser.
 */
#include "input_script.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(InputScript, ReadsTimeEventsCommentsAndBlankLines) {
  std::string error;
  // Indentation and a CRLF ending are tolerated, and two events may share vblank 10, since only a
  // step backwards is an error.
  const auto script = parse_input_script(
      "# a game\n\ntime 946684800\n  10 5 -3 0\r\n10 1 1 1\n# later\n200 -128 300 3\n", "s.txt",
      error);
  ASSERT_TRUE(script) << error;
  EXPECT_EQ(script->time, 946684800L);
  // Stops the test here on a wrong count, as the indexing below would run past the end.
  ASSERT_EQ(script->events.size(), 3u);
  EXPECT_EQ(script->events[0].vblank, 10u);
  EXPECT_EQ(script->events[0].dx, 5);
  EXPECT_EQ(script->events[0].dy, -3);
  EXPECT_EQ(script->events[1].buttons, 1);
  EXPECT_EQ(script->events[2].dx, -128);
  EXPECT_EQ(script->events[2].dy, 300);
  EXPECT_EQ(script->events[2].buttons, 3);
}

TEST(InputScript, EmptyScriptHasNoEventsAndNoTime) {
  std::string error;
  const auto script = parse_input_script("", "empty", error);
  ASSERT_TRUE(script);
  EXPECT_FALSE(script->time);
  EXPECT_TRUE(script->events.empty());
}

TEST(InputScript, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* message_start;
  };
  const Case cases[] = {
      {"10 0 0\n", "in.txt:1: expected 'V DX DY BUTTONS'"},
      {"10 0 0 0 0\n", "in.txt:1: expected 'V DX DY BUTTONS'"},
      {"# c\n\n5 0 0 4\n", "in.txt:3: BUTTONS '4'"},
      {"5 0 0 -1\n", "in.txt:1: BUTTONS '-1'"},
      {"-5 0 0 0\n", "in.txt:1: vblank '-5'"},
      {"x 0 0 0\n", "in.txt:1: vblank 'x'"},
      {"5 1.5 0 0\n", "in.txt:1: DX '1.5'"},
      {"5 0 0x10 0\n", "in.txt:1: DY '0x10'"},
      {"5 99999999999999999999 0 0\n", "in.txt:1: DX"},
      {"20 0 0 0\n10 0 0 0\n", "in.txt:2: vblank 10 is before"},
      {"1 0 0 0\ntime 5\n", "in.txt:2: 'time' must be the first item"},
      {"time\n", "in.txt:1: expected 'time SECONDS'"},
      {"time soon\n", "in.txt:1: expected 'time SECONDS'"},
      {"time 1 2\n", "in.txt:1: expected 'time SECONDS'"},
      {"time 1\ntime 2\n", "in.txt:2: 'time' must be the first item"},
      {"wait 10\n", "in.txt:1: expected 'V DX DY BUTTONS'"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(parse_input_script(c.text, "in.txt", error)) << c.text;
    EXPECT_EQ(error.rfind(c.message_start, 0), 0u) << c.text << " gave: " << error;
  }
}

TEST(InputScript, FormattedLinesParseBack) {
  const MouseEvent event{123456, -42, 77, 2};
  std::string error;
  // The two strings are joined with nothing between them, so the time line must bring its own
  // newline. A negative time has to survive too.
  const auto script =
      parse_input_script(format_time_line(-5) + format_event_line(event), "rec", error);
  ASSERT_TRUE(script) << error;
  EXPECT_EQ(script->time, -5L);
  ASSERT_EQ(script->events.size(), 1u);
  EXPECT_EQ(script->events[0].vblank, event.vblank);
  EXPECT_EQ(script->events[0].dx, event.dx);
  EXPECT_EQ(script->events[0].dy, event.dy);
  EXPECT_EQ(script->events[0].buttons, event.buttons);
}

}  // namespace
}  // namespace host
