/*
 * Checks that input script text becomes an optional start time and a list of mouse events, or else
 * no script and an error that starts with the source's name and line number. Most tests parse a
 * whole string at once; others step through a reader, looking at an event with next() and moving
 * on with advance(), over text cut into pieces or over a file. The formatting functions are
 * checked by parsing what they write. A reader's loop is followed by a look at failed(), and no
 * test depends on another.
 */
#include "run/input_script.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/scratch_directory.h"

namespace host {
namespace {

TEST(InputScript, ReadsTimeEventsCommentsAndBlankLines) {
  std::string error;
  // The time counts as the first item although a comment and a blank line precede it. Leading
  // spaces and a carriage return before the newline are ignored, and two events may share blank
  // 10, since only going backwards is refused.
  const auto script = parse_input_script(
      "# a game\n\ntime 946684800\n  10 5 -3 0\r\n10 1 1 1\n# later\n200 -128 300 3\n", "s.txt",
      error);
  ASSERT_TRUE(script) << error;
  EXPECT_EQ(script->time, 946684800L);
  ASSERT_EQ(script->events.size(), 3u);
  EXPECT_EQ(script->events[0].vblank, 10u);
  EXPECT_EQ(script->events[0].dx, 5);
  EXPECT_EQ(script->events[0].dy, -3);
  EXPECT_EQ(script->events[1].buttons, 1);
  EXPECT_EQ(script->events[2].dx, -128);
  EXPECT_EQ(script->events[2].dy, 300);
  EXPECT_EQ(script->events[2].buttons, 3);
}

// An empty text is a valid script, not an error, so the result itself must be tested apart from
// its time: no time given is different from a time of 0.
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
    // Searching back from position 0 can match only at the very start, so this compares a prefix
    // and leaves the rest of the message free to change.
    EXPECT_EQ(error.rfind(c.message_start, 0), 0u) << c.text << " gave: " << error;
  }
}

TEST(InputScript, FormattedLinesParseBack) {
  const MouseEvent event{123456, -42, 77, 2};
  std::string error;
  // The time line has to come first, and each formatter must end its own line, or the two joined
  // texts would not parse as two items.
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

// The reader's pieces from its source split lines anywhere: a script reads the same in any.
TEST(InputScript, ReadsTheSameInPiecesOfAnySize) {
  // The last event has no newline after it and must still be read. In one-byte pieces the carriage
  // return and newline also arrive separately.
  const std::string text = "# a game\ntime 7\n\n  10 5 -3 0\r\n10 1 1 1\n200 -128 300 3";
  std::string error;
  const auto whole = parse_input_script(text, "s.txt", error);
  ASSERT_TRUE(whole) << error;
  for (const std::size_t chunk : {1u, 2u, 3u, 5u, 64u}) {
    SCOPED_TRACE(chunk);
    InputScriptReader reader(text_source(text, chunk), "s.txt");
    // The time is available before any event has been taken.
    EXPECT_EQ(reader.time(), whole->time);
    std::size_t i = 0;
    for (; reader.next(); reader.advance(), ++i) {
      // Stops the test before an extra event could index past the end of the expected list.
      ASSERT_LT(i, whole->events.size());
      EXPECT_EQ(reader.next()->vblank, whole->events[i].vblank);
      EXPECT_EQ(reader.next()->dy, whole->events[i].dy);
    }
    EXPECT_EQ(i, whole->events.size());
    EXPECT_FALSE(reader.failed()) << reader.error();
  }
}

// A line is held whole only up to kLongestLine: a longer comment is skipped, anything else
// longer is refused by its line number, and memory never holds more than a line.
TEST(InputScript, ALineLongerThanTheLimitIsRefusedUnlessAComment) {
  const std::size_t limit = InputScriptReader::kLongestLine;
  const std::string event = "1 0 0 0";
  struct Case {
    std::string text;
    const char* error_start;  // null: read
  };
  // The limit leaves out the newline: the seven-byte event padded to exactly 4096 bytes is read,
  // and one more space makes it refused. The last text is 12288 digits with no newline at all, so
  // the length must be noticed without waiting for a line's end.
  const Case cases[] = {
      {event + std::string(limit - event.size(), ' ') + "\n2 0 0 0\n", nullptr},
      {"# " + std::string(10 * limit, 'x') + "\n2 0 0 0\n", nullptr},
      {"1 0 0 0\n" + event + std::string(limit + 1 - event.size(), ' ') + "\n",
       "in.txt:2: the line is longer than 4096 bytes"},
      {std::string(3 * limit, '7'), "in.txt:1: the line is longer than 4096 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    std::string error;
    const auto script = parse_input_script(c.text, "in.txt", error);
    if (!c.error_start) {
      ASSERT_TRUE(script) << error;
      // Blank 2 comes from the line after the long one, which shows that reading resumed at the
      // right place.
      EXPECT_EQ(script->events.back().vblank, 2u);
    } else {
      EXPECT_FALSE(script);
      EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << error;
    }
  }
}

// A file is read through before the run, so an error at its far end is told at once; the
// reader then starts again from its first line.
TEST(InputScript, AFileIsCheckedWholeThenReadFromItsStart) {
  ScratchDirectory scratch;
  {
    // The inner block closes this stream, so the whole file is written out before it is opened for
    // reading.
    std::ofstream out("good.txt");
    out << "time 5\n";
    for (int v = 0; v < 100000; ++v) out << v << " 1 0 0\n";
    std::ofstream("bad.txt") << "1 0 0 0\n" << std::string(200000, '\n') << "0 0 0 0\n";
  }
  std::string error;
  EXPECT_FALSE(open_input_script("bad.txt", error));
  EXPECT_EQ(error, "bad.txt:200002: vblank 0 is before the previous line's 1");
  const auto reader = open_input_script("good.txt", error);
  ASSERT_TRUE(reader) << error;
  EXPECT_EQ(reader->time(), 5L);
  std::uint64_t count = 0;
  // The file's blanks count up from 0, so the first comparison already fails if the check before
  // the run left the reader anywhere but at the start.
  for (; reader->next(); reader->advance()) EXPECT_EQ(reader->next()->vblank, count++);
  EXPECT_EQ(count, 100000u);
  EXPECT_FALSE(reader->failed());
}

}  // namespace
}  // namespace host
