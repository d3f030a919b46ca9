/*
 * Sends byte strings through a Console into a TextScreen and checks the cells, cursor and mode
 * flags that result. Most cases are rows of OutputCase tables that share one test body, which
 * writes the bytes once as a buffer and once byte by byte, so state carried between writes is
 * covered too. Smaller suites cover attributes, direct cursor placement and what a reset forgets,
 * and the last test feeds in pseudo-random bytes and checks rules that hold whatever the input.
 * Each test builds its own screen first and then a console on it, so nothing passes between cases.
 */
#include "machine/console.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/screen_text.h"

namespace pc98 {
namespace {

// The attribute of a cell written while no attribute sequence is in force; ESC[m and ESC[0m return
// to it. Expected cells that name no attribute are compared with this value.
constexpr std::uint8_t kDefault = 0xE1;
constexpr CellKind kHalf = CellKind::kHalf, kLeft = CellKind::kWideLeft,
                   kRight = CellKind::kWideRight;

// The length goes along with the pointer, so the string's size and not a NUL decides where the
// write ends.
void write(Console& console, const std::string& bytes) {
  console.write(bytes.data(), bytes.size());
}

// Builds long parameter lists: repeat("0;", 15) puts fifteen parameters before the next one, which
// makes that one the sixteenth. Zero times gives an empty string.
std::string repeat(const std::string& part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

// One expected cell. The defaults let a plain half-width character be given as row, column and
// code alone; a right or left half, or another attribute, has to be spelled out.
struct Cell {
  int row, column;
  std::uint16_t code;
  std::uint8_t attr = kDefault;
  CellKind kind = kHalf;
};

// The modes a case must end in, preset to the power-on state. A case that leaves them out
// therefore still asserts that its bytes changed no mode.
struct Flags {
  bool fkey_line = true;
  bool cursor = true;
  // The last row the cursor can reach is lines - 1, and one less while the function-key line is
  // shown: 25 lines give row 23 with it and 24 without, 20 lines give 18 and 19.
  int lines = 25;
};

// The bytes to write and what they must leave behind. Expected positions count from 0 while
// ESC[row;columnH counts from 1, so "\033[5;10H" is expected as column 9, row 4.
struct OutputCase {
  const char* name;
  std::string bytes;
  // Column comes before row here, the reverse of Cell. For ESC = the two bytes are row then
  // column, each plus 0x20: '%' (0x25) and '(' (0x28) lead to row 5, column 8.
  int column, row;                                     // the cursor afterwards
  // The text has its trailing blanks dropped and its leading ones kept, and a full-width character
  // appears as "<>", so an erased row compares equal to "".
  std::vector<std::pair<int, std::string>> rows = {};  // row number, row_text
  // For what row text cannot show: codes, attributes and halves. A full-width character puts the
  // same code in both of its cells, so the bytes 82 A0 give 0x2422 as a left half in column 0 and
  // a right half in column 1.
  std::vector<Cell> cells = {};
  Flags flags = {};
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages, not
// a dump of the struct with its escape bytes.
void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class ConsoleOutput : public testing::TestWithParam<OutputCase> {};

// The one body behind all the OutputCase tables. A new case needs only a table row; a new kind of
// expectation needs a field with a default, so that the existing rows stay valid.
TEST_P(ConsoleOutput, LeavesTheExpectedScreen) {
  const OutputCase& c = GetParam();
  // Two independent screens receive the same bytes, one through a single call and one through a
  // call per byte, and are compared at the end.
  TextScreen screen, screen_by_byte;
  Console console(screen), console_by_byte(screen_by_byte);
  write(console, c.bytes);
  // A sequence or a two-byte character is now split across calls, so it comes out right only if
  // the console keeps its parser state between them. The cast keeps a byte such as 0x82 positive
  // where char is signed.
  for (char byte : c.bytes) console_by_byte.write(static_cast<std::uint8_t>(byte));

  EXPECT_EQ(screen.cursor_column(), c.column);
  EXPECT_EQ(screen.cursor_row(), c.row);
  // Only the rows a case lists are compared. A row that must stay empty, such as row 1 after
  // exactly 80 characters, has to be listed as "".
  for (const auto& [row, text] : c.rows) EXPECT_EQ(row_text(screen, row), text) << "row " << row;
  for (const Cell& cell : c.cells) {
    // Code, attribute and kind must all match, so a cell with the right character in the wrong
    // colour fails.
    EXPECT_EQ(screen.at(cell.row, cell.column), (TextCell{cell.code, cell.attr, cell.kind}))
        << "cell " << cell.row << "," << cell.column;
  }
  // The flags are checked for every case, which is how "\033[?25h" and "\033[5h" are shown to
  // switch nothing: without the '>' marker they must leave the modes alone.
  EXPECT_EQ(screen.fkey_line_visible(), c.flags.fkey_line);
  EXPECT_EQ(screen.cursor_visible(), c.flags.cursor);
  EXPECT_EQ(screen.lines(), c.flags.lines);
  // A byte at a time gives the same screen as one buffer.
  for (int r = 0; r < TextScreen::kRows; ++r) {
    for (int col = 0; col < TextScreen::kColumns; ++col) {
      // The assertion ends the case at the first differing cell, where an expectation could report
      // one failure for each cell of the screen.
      ASSERT_EQ(screen_by_byte.at(r, col), screen.at(r, col)) << r << "," << col;
    }
  }
  EXPECT_EQ(screen_by_byte.cursor_column(), screen.cursor_column());
  EXPECT_EQ(screen_by_byte.cursor_row(), screen.cursor_row());
}

// Generic, so that it serves OutputCase and ResetCase alike. GoogleTest wants each name unique
// within its suite and made of letters, digits and underscores.
auto case_name = [](const auto& info) { return std::string(info.param.name); };

// Flags other than the power-on ones.
const Flags k20{true, true, 20}, kNoFkey{false, true, 25}, kNoFkey20{false, true, 20},
    kNoCursor{true, false, 25}, kNoFkeyNoCursor{false, false, 25};
// Lines that stop around the right margin: 78 characters leave room for one full-width character,
// 79 leave a single column, and 80 leave the cursor in column 79 with a wrap pending until the
// next character. They stand ahead of the tables because globals in one file are initialised in
// order and the tables copy these strings.
const std::string a78(78, 'a'), a79(79, 'a'), a80(80, 'a');
// Marks row 24 with "F" while it is in the scroll area, then shows the function-key line.
const std::string kMarkFkeyRow = "\033[>1h\033[25;1HF\033[>1l";

// clang-format off
const OutputCase kSequences[] = {
    {"clear_home", "abc\r\ndef\033[2J", 0, 0, {{0, ""}, {1, ""}}},
    {"nec_clear_home", "abc\033*", 0, 0, {{0, ""}}},
    {"position_H", "\033[5;10H", 9, 4},
    {"position_f", "\033[5;10f", 9, 4},
    {"position_missing_row", "\033[;7H", 6, 0},
    {"position_missing_all", "abc\033[H", 0, 0},
    {"position_zero_is_one", "\033[3;3H\033[0;0H", 0, 0},
    {"position_clamped_to_scroll_area", "\033[99;99H", 79, 23},
    {"position_huge_number", "\033[123456789;5H", 4, 23},
    {"up", "\033[10;10H\033[3A", 9, 6},
    {"up_missing_is_one", "\033[10;10H\033[A", 9, 8},
    {"up_zero_is_one", "\033[10;10H\033[0A", 9, 8},
    {"up_clamped", "\033[10;10H\033[99A", 9, 0},
    {"down", "\033[10;10H\033[2B", 9, 11},
    {"down_clamped_without_scrolling", "top\033[10;10H\033[99B", 9, 23, {{0, "top"}}},
    {"right", "\033[10;10H\033[5C", 14, 9},
    {"right_clamped", "\033[99C", 79, 0},
    {"left", "\033[10;10H\033[3D", 6, 9},
    {"left_clamped", "\033[10;10H\033[99D", 0, 9},
    {"save_restore", "\033[3;4H\033[s\033[10;10H\033[u", 3, 2},
    {"restore_clamped_to_20_lines", "\033[24;1H\033[s\033[>3h\033[u", 0, 18, {}, {}, k20},
    {"erase_below", "abcdef\r\nxyz\033[1;3H\033[J", 2, 0, {{0, "ab"}, {1, ""}}},
    {"erase_below_0", "abcdef\r\nxyz\033[1;3H\033[0J", 2, 0, {{0, "ab"}, {1, ""}}},
    {"erase_above", "abcdef\r\nxyz\033[2;2H\033[1J", 1, 1, {{0, ""}, {1, "  z"}}},
    {"erase_line_right", "abcdef\r\nxyz\033[1;3H\033[K", 2, 0, {{0, "ab"}, {1, "xyz"}}},
    {"erase_line_right_0", "abcdef\033[1;3H\033[0K", 2, 0, {{0, "ab"}}},
    {"erase_line_left", "abcdef\033[1;3H\033[1K", 2, 0, {{0, "   def"}}},
    {"erase_line_all", "abcdef\r\nxyz\033[1;3H\033[2K", 2, 0, {{0, ""}, {1, "xyz"}}},
    {"erase_unknown_mode_ignored", "abc\033[1;2H\033[3K", 1, 0, {{0, "abc"}}},
    {"insert_line", "a\r\nb\r\nc\033[2;5H\033[L", 0, 1, {{0, "a"}, {1, ""}, {2, "b"}, {3, "c"}}},
    {"insert_lines_beyond_area", "a\r\nb\033[2;1H\033[99L", 0, 1, {{0, "a"}, {1, ""}, {2, ""}}},
    {"insert_leaves_fkey_row", kMarkFkeyRow + "\033[23;1HX\033[2L", 0, 22,
     {{22, ""}, {23, ""}, {24, "F"}}},
    {"delete_line", "a\r\nb\r\nc\033[1;3H\033[M", 0, 0, {{0, "b"}, {1, "c"}, {2, ""}}},
    {"delete_two_lines", "a\r\nb\r\nc\033[1;1H\033[2M", 0, 0, {{0, "c"}, {1, ""}}},
    {"delete_leaves_fkey_row", kMarkFkeyRow + "\033[1;1H\033[M", 0, 0, {{23, ""}, {24, "F"}}},
    {"fkey_line_off", "\033[>1h", 0, 0, {}, {}, kNoFkey},
    {"fkey_line_on", "\033[>1h\033[>1l", 0, 0},
    {"twenty_lines", "\033[>3h", 0, 0, {}, {}, k20},
    {"twenty_five_lines", "\033[>3h\033[>3l", 0, 0},
    {"cursor_off", "\033[>5h", 0, 0, {}, {}, kNoCursor},
    {"cursor_on", "\033[>5h\033[>5l", 0, 0},
    {"two_modes_at_once", "\033[>1;5h", 0, 0, {}, {}, kNoFkeyNoCursor},
    {"twenty_lines_clamps_cursor", "\033[24;10H\033[>3h", 9, 18, {}, {}, k20},
    {"fkey_line_clamps_cursor", "\033[>1h\033[25;3H\033[>1l", 2, 23},
    {"modes_need_the_marker", "\033[5h\033[?5h\033[=1h", 0, 0},
    {"nec_locate", "\033=%(", 8, 5},
    {"nec_locate_clamped", "\033=\x7f\x7f", 79, 23},
    {"index_scrolls_at_bottom", "top\033[24;1Hb\033D", 1, 23, {{0, ""}, {22, "b"}, {23, ""}}},
    {"next_line", "abc\033E", 0, 1},
    {"reverse_index", "\033[3;3H\033M", 2, 1},
    {"reverse_index_scrolls_at_top", "abc\033M", 3, 0, {{0, ""}, {1, "abc"}}},
    {"reverse_index_leaves_fkey_row", kMarkFkeyRow + "\033[24;1HZ\033[1;1H\033M", 0, 0,
     {{23, ""}, {24, "F"}}},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(ConsoleSequences, ConsoleOutput, testing::ValuesIn(kSequences), case_name);

// clang-format off
const OutputCase kSwallowed[] = {
    {"unknown_csi", "\033[12;34;56zA", 1, 0, {{0, "A"}}},
    {"private_question_mark", "\033[?25hA", 1, 0, {{0, "A"}}},
    {"private_equals", "\033[=3hA", 1, 0, {{0, "A"}}},
    {"overlong_number", "\033[" + std::string(200, '9') + "HA", 1, 23, {{23, "A"}}},
    {"sixteenth_parameter_used", "\033[" + repeat("0;", 15) + "7mA", 1, 0, {},
     {{0, 0, 'A', 0xE5}}},
    {"parameters_beyond_sixteen_dropped", "\033[" + repeat("7;", 30) + "31mA", 1, 0, {},
     {{0, 0, 'A', 0xE5}}},
    {"esc_unknown_byte", "\033xA", 1, 0, {{0, "A"}}},
    {"esc_intermediates", "\033(BA\033$)0B", 2, 0, {{0, "AB"}}},
    {"esc_high_byte", "\033\xb1Z", 1, 0, {{0, "Z"}}},
    {"esc_in_csi_restarts", "\033[1\033[2;2HA", 2, 1, {{0, ""}, {1, " A"}}},
    {"esc_esc_restarts", "\033\033[2;2HA", 2, 1, {{1, " A"}}},
    {"control_in_csi_abandons", "ab\033[5\rA", 1, 0, {{0, "Ab"}}},
    {"high_byte_in_csi_shown", "\033[3\xb1", 1, 0, {}, {{0, 0, 0xB1}}},
    {"misplaced_marker", "\033[1;2>HA", 1, 0, {{0, "A"}}},
    {"colon", "\033[1:2HA", 1, 0, {{0, "A"}}},
    {"csi_intermediate", "\033[1 HA", 1, 0, {{0, "A"}}},
    {"nec_locate_abandoned_by_control", "ab\033=\rA", 1, 0, {{0, "Ab"}}},
    {"nec_locate_abandoned_by_esc", "\033=\033[2;2HA", 2, 1, {{1, " A"}}},
    {"ignored_controls", "\x07\x01\x0e\x1fZ", 1, 0, {{0, "Z"}}},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(ConsoleSwallowed, ConsoleOutput, testing::ValuesIn(kSwallowed), case_name);

// clang-format off
const OutputCase kCharacters[] = {
    {"ascii", "Hi~", 3, 0, {{0, "Hi~"}}},
    {"katakana", "\xa1\xb1\xdf", 3, 0, {}, {{0, 0, 0xA1}, {0, 1, 0xB1}, {0, 2, 0xDF}}},
    {"other_single_bytes", "\x7f\x80\xa0\xfd\xfe\xff", 6, 0, {},
     {{0, 0, 0x7F}, {0, 1, 0x80}, {0, 2, 0xA0}, {0, 3, 0xFD}, {0, 4, 0xFE}, {0, 5, 0xFF}}},
    {"wide", "\x82\xa0", 2, 0, {},
     {{0, 0, 0x2422, kDefault, kLeft}, {0, 1, 0x2422, kDefault, kRight}}},
    {"wide_in_attribute", "\033[31m\x88\x9f", 2, 0, {},
     {{0, 0, 0x3021, 0x41, kLeft}, {0, 1, 0x3021, 0x41, kRight}}},
    {"nec_half_width_first", "\x85\x40", 1, 0, {}, {{0, 0, 0x2921}, {0, 1, ' '}}},
    {"nec_half_width_last", "\x86\x9e", 1, 0, {}, {{0, 0, 0x2B7E}}},
    {"after_nec_half_width_rows", "\x86\x9f", 2, 0, {}, {{0, 0, 0x2C21, kDefault, kLeft}}},
    {"nec_special_row_is_wide", "\x87\x40", 2, 0, {}, {{0, 0, 0x2D21, kDefault, kLeft}}},
    {"lead_byte_as_trail", "\x82\x82\xa0", 3, 0, {},
     {{0, 0, 0x2362, kDefault, kLeft}, {0, 2, 0xA0}}},
    {"lead_then_bad_trail", "\x82!", 2, 0, {}, {{0, 0, 0x82}, {0, 1, '!'}}},
    {"lead_then_7f", "\x82\x7f", 2, 0, {}, {{0, 0, 0x82}, {0, 1, 0x7F}}},
    {"lead_then_fd", "\x82\xfd", 2, 0, {}, {{0, 0, 0x82}, {0, 1, 0xFD}}},
    {"lead_then_cr", "ab\x82\r", 0, 0, {}, {{0, 2, 0x82}}},
    {"lead_then_esc", "\x82\033[2;2H", 1, 1, {}, {{0, 0, 0x82}}},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(ConsoleCharacters, ConsoleOutput, testing::ValuesIn(kCharacters),
                         case_name);

// clang-format off
const OutputCase kCursorMotion[] = {
    {"line_fills_and_waits", a80, 79, 0, {{0, a80}, {1, ""}}},
    {"wraps_at_next_char", a80 + "b", 1, 1, {{0, a80}, {1, "b"}}},
    {"crlf_while_pending", a80 + "\r\nb", 1, 1, {{0, a80}, {1, "b"}, {2, ""}}},
    {"cr_while_pending", a80 + "\rb", 1, 0, {{0, "b" + a79}, {1, ""}}},
    {"lf_while_pending", a80 + "\nb", 79, 1, {{1, std::string(79, ' ') + "b"}}},
    {"bs_while_pending", a80 + "\bb", 79, 0, {{0, a79 + "b"}, {1, ""}}},
    {"tab_while_pending", a80 + "\tb", 79, 0, {{0, a79 + "b"}, {1, ""}}},
    {"attribute_keeps_pending", a80 + "\033[7mb", 1, 1, {}, {{1, 0, 'b', 0xE5}}},
    {"modes_keep_pending", a80 + "\033[>5h\033[>5lb", 1, 1, {{1, "b"}}},
    {"motion_cancels_pending", a80 + "\033[Db", 79, 0, {{0, a78 + "ba"}, {1, ""}}},
    {"wide_at_79_starts_next_line", a79 + "\x82\xa0", 2, 1, {{0, a79}, {1, "<>"}}},
    {"wide_at_78_fills_line", a78 + "\x82\xa0", 79, 0, {{0, a78 + "<>"}, {1, ""}}},
    {"wide_at_78_then_char", a78 + "\x82\xa0z", 1, 1, {{0, a78 + "<>"}, {1, "z"}}},
    {"wide_while_pending", a80 + "\x82\xa0", 2, 1, {{0, a80}, {1, "<>"}}},
    {"nec_half_width_at_79", a79 + "\x85\x40", 79, 0, {}, {{0, 79, 0x2921}, {1, 0, ' '}}},
    {"wrap_scrolls_at_bottom", "top\033[24;1H" + a80 + "b", 1, 23, {{0, ""}, {22, a80}, {23, "b"}}},
    {"tab", "ab\t", 8, 0},
    {"tab_from_stop", "\033[1;9H\t", 16, 0},
    {"tab_stops_at_last_column", "\033[1;70H\t\t", 79, 0},
    {"bs", "ab\b", 1, 0},
    {"bs_at_column_0", "\b", 0, 0},
    {"lf_keeps_column", "top\n", 3, 1, {{0, "top"}}},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(ConsoleCursorMotion, ConsoleOutput, testing::ValuesIn(kCursorMotion),
                         case_name);

// clang-format off
const OutputCase kScrolling[] = {
    {"with_fkey_line", "top\r\n1\033[24;1Hlast\n", 4, 23, {{0, "1"}, {22, "last"}, {23, ""}}},
    {"leaves_fkey_row", kMarkFkeyRow + "\033[24;1Hlast\n", 4, 23,
     {{22, "last"}, {23, ""}, {24, "F"}}},
    {"without_fkey_line", "\033[>1h\033[25;1Hlast\n", 4, 24, {{23, "last"}, {24, ""}}, {}, kNoFkey},
    {"twenty_lines", "\033[>3h\033[19;1Hlast\n", 4, 18, {{17, "last"}, {18, ""}}, {}, k20},
    {"twenty_lines_without_fkey_line", "\033[>3h\033[>1h\033[20;1Hlast\n", 4, 19,
     {{18, "last"}, {19, ""}}, {}, kNoFkey20},
    {"twenty_lines_keep_hidden_rows", "\033[22;1Hhid\033[>3h\033[19;1H\n", 0, 18, {{21, "hid"}}, {},
     k20},
    {"new_line_in_default_attribute", "\033[7m\033[24;1Hx\n", 1, 23, {},
     {{22, 0, 'x', 0xE5}, {23, 0, ' '}, {23, 1, ' '}}},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(ConsoleScrolling, ConsoleOutput, testing::ValuesIn(kScrolling), case_name);

// Full-width characters in columns 0-1 and 2-3. Another one written at column 1 covers the right
// half of the first and the left half of the second, so the orphaned halves in columns 0 and 3
// must turn into blanks and the row reads " <>".
const std::string kTwoWides = "\x82\xa0\x82\xa0";
// clang-format off
const OutputCase kOverwrites[] = {
    {"half_over_left_half", "\x82\xa0\rx", 1, 0, {}, {{0, 0, 'x'}, {0, 1, ' '}}},
    {"half_over_right_half", "\x82\xa0\033[1;2Hx", 2, 0, {}, {{0, 0, ' '}, {0, 1, 'x'}}},
    {"wide_over_right_half", "\x82\xa0\033[1;2H\x82\xa0", 3, 0, {{0, " <>"}}},
    {"wide_across_two_wides", kTwoWides + "\033[1;2H\x88\x9f", 3, 0, {{0, " <>"}},
     {{0, 1, 0x3021, kDefault, kLeft}}},
    {"erase_from_right_half", kTwoWides + "\033[1;2H\033[K", 1, 0, {{0, ""}}},
    {"erase_to_left_half", kTwoWides + "\x82\xa0\033[1;3H\033[1K", 2, 0, {{0, "    <>"}}},
    {"broken_half_keeps_its_attribute", "\033[7m\x82\xa0\033[m\rx", 1, 0, {},
     {{0, 0, 'x'}, {0, 1, ' ', 0xE5}}},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(ConsoleOverwrites, ConsoleOutput, testing::ValuesIn(kOverwrites),
                         case_name);

// Escape sequences and the attribute byte that a character written after them must carry.
struct AttributeCase {
  std::string sequences;
  std::uint8_t attr;
};

class ConsoleAttribute : public testing::TestWithParam<AttributeCase> {};

TEST_P(ConsoleAttribute, AppliesToTheNextCharacter) {
  TextScreen screen;
  Console console(screen);
  // The X follows in the same write, so the attribute is seen through a printed cell and not read
  // from the console itself.
  write(console, GetParam().sequences + "X");
  // Finding the X in the first cell also shows that the sequences printed nothing and did not move
  // the cursor.
  EXPECT_EQ(screen.at(0, 0), (TextCell{'X', GetParam().attr, kHalf}));
  EXPECT_EQ(screen.cursor_column(), 1);
}

// In the expected bytes the colour fills the top three bits, while 2, 4, 7 and 5 set 0x10, 0x08,
// 0x04 and 0x02, and 8 clears 0x01. So 34;4 gives 0x21 + 0x08 = 0x29. After 31;7 the value is
// 0x45, and a later 34 swaps only the colour bits, which gives 0x25.
INSTANTIATE_TEST_SUITE_P(
    ConsoleAttributes, ConsoleAttribute,
    testing::Values(AttributeCase{"", 0xE1}, AttributeCase{"\033[2m", 0xF1},
                    AttributeCase{"\033[4m", 0xE9}, AttributeCase{"\033[5m", 0xE3},
                    AttributeCase{"\033[7m", 0xE5}, AttributeCase{"\033[8m", 0xE0},
                    AttributeCase{"\033[30m", 0x01}, AttributeCase{"\033[31m", 0x41},
                    AttributeCase{"\033[32m", 0x81}, AttributeCase{"\033[33m", 0xC1},
                    AttributeCase{"\033[34m", 0x21}, AttributeCase{"\033[35m", 0x61},
                    AttributeCase{"\033[36m", 0xA1}, AttributeCase{"\033[37m", 0xE1},
                    AttributeCase{"\033[34;4m", 0x29},          // colour and underline
                    AttributeCase{"\033[31;7m\033[34m", 0x25},  // colour replaced, reverse kept
                    AttributeCase{"\033[7;0;32m", 0x81},        // 0 resets mid-list
                    AttributeCase{"\033[7;31m\033[m", 0xE1}, AttributeCase{"\033[7m\033[0m", 0xE1},
                    AttributeCase{"\033[8m\033[1;99m", 0xE0}));  // unknown values ignored

// A request to locate() and where the cursor must end up, all counted from 0 with the column
// first.
struct LocateCase {
  bool fkey_line;
  int column, row;
  int expected_column, expected_row;
};

class ConsoleLocate : public testing::TestWithParam<LocateCase> {};

TEST_P(ConsoleLocate, ClampsIntoTheScrollArea) {
  const LocateCase& c = GetParam();
  TextScreen screen;
  // Set on the screen directly, not through an escape sequence, so the console has to take the
  // size of the scroll area from the screen.
  screen.set_fkey_line_visible(c.fkey_line);
  Console console(screen);
  console.locate(c.column, c.row);
  EXPECT_EQ(screen.cursor_column(), c.expected_column);
  EXPECT_EQ(screen.cursor_row(), c.expected_row);
}

// Each axis is clamped by itself and out-of-range values are not refused: -1 becomes 0, and (100,
// 30) becomes (79, 23). Row 24 is reached only in the case that hides the function-key line.
INSTANTIATE_TEST_SUITE_P(ConsoleLocates, ConsoleLocate,
                         testing::Values(LocateCase{true, 24, 0, 24, 0},
                                         LocateCase{true, 5, 3, 5, 3},
                                         LocateCase{true, -1, -1, 0, 0},
                                         LocateCase{true, 100, 30, 79, 23},
                                         LocateCase{false, 255, 255, 79, 24}));

// Eighty characters leave the cursor in column 79 with the wrap still owed. Moving the cursor must
// drop that debt, or the next character would start a new line instead of landing at the place
// asked for.
TEST(ConsoleTest, LocateCancelsAPendingWrap) {
  TextScreen screen;
  Console console(screen);
  write(console, a80);
  console.locate(10, 5);
  write(console, "b");
  EXPECT_EQ(screen.at(5, 10).code, 'b');
  // Row 1 is where the 'b' would have gone had the wrap been carried out from row 0.
  EXPECT_EQ(row_text(screen, 1), "");
}

// Bytes written before and after a reset, and the one cell that shows whether the state left by
// the first part leaked into the second.
struct ResetCase {
  const char* name;
  std::string before, after;
  int row, column;
  TextCell cell;
};

void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.name; }

class ConsoleReset : public testing::TestWithParam<ResetCase> {};

TEST_P(ConsoleReset, DropsParserStateAndAttribute) {
  const ResetCase& c = GetParam();
  TextScreen screen;
  Console console(screen);
  write(console, c.before);
  // Comes between the two writes while the first has left something unfinished or in force. The
  // screen is not expected to be cleared or the cursor sent home: the pending-wrap case finds its
  // B in column 79.
  console.reset();
  write(console, c.after);
  EXPECT_EQ(screen.at(c.row, c.column), c.cell);
}

// Each row would come out differently if its state survived. "\033[5" and "A" would join into a
// cursor movement and print nothing, ESC = would take A and B as a position, 82 and A0 would form
// one full-width character, and the B after 80 characters would wrap to row 1.
INSTANTIATE_TEST_SUITE_P(
    ConsoleResets, ConsoleReset,
    testing::Values(ResetCase{"attribute", "\033[7;31m", "A", 0, 0, {'A', 0xE1, kHalf}},
                    ResetCase{"half_sequence", "\033[5", "A", 0, 0, {'A', 0xE1, kHalf}},
                    ResetCase{"nec_locate", "\033=", "AB", 0, 0, {'A', 0xE1, kHalf}},
                    ResetCase{"lead_byte", "\x82", "\xa0", 0, 0, {0xA0, 0xE1, kHalf}},
                    ResetCase{"pending_wrap", a80, "B", 0, 79, {'B', 0xE1, kHalf}}),
    case_name);

// Random bytes, weighted towards the parser's interesting ones, must leave the cursor in the
// scroll area and every full-width character whole; afterwards ESC[2J ESC[m must bring the
// console back to plain text whatever state it was left in.
TEST(ConsoleTest, RandomBytesKeepTheScreenConsistent) {
  // Escape introducers, digits, markers, final bytes, controls and the bytes of two-byte
  // characters. Uniform bytes alone would seldom line up into complete sequences.
  const std::string interesting =
      "\033[;>?=0123456789HfABCDJKLMmhlsu*DEM\r\n\b\t \x82\xa0\x85\x87\xe0\xfc\xfd";
  // The fixed seed makes a failure repeatable. The distributions are left to the standard library,
  // so another library may draw a different series from the same seed.
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> pick(0, 1), any(0, 255);
  // Both bounds are inclusive, hence the size less one.
  std::uniform_int_distribution<std::size_t> which(0, interesting.size() - 1);
  TextScreen screen;
  Console console(screen);
  for (int i = 0; i < 200000; ++i) {
    // Half of the bytes come from the list and half from the full range 0 to 255. The cast stops a
    // listed byte such as 0x82 from turning negative where char is signed.
    const int byte =
        pick(random) ? static_cast<std::uint8_t>(interesting[which(random)]) : any(random);
    console.write(static_cast<std::uint8_t>(byte));
    ASSERT_GE(screen.cursor_column(), 0);
    ASSERT_LT(screen.cursor_column(), TextScreen::kColumns);
    ASSERT_GE(screen.cursor_row(), 0);
    // The limit is read afresh after each byte, since the bytes may have switched the line count
    // or the function-key line, and the cursor must already be inside the new area.
    ASSERT_LE(screen.cursor_row(), screen.scroll_bottom());
    // The cursor is checked after every byte, but the whole screen only at every 97th, which keeps
    // 200000 steps affordable.
    if (i % 97 != 0) continue;
    for (int r = 0; r < TextScreen::kRows; ++r) {
      for (int c = 0; c < TextScreen::kColumns; ++c) {
        const TextCell& cell = screen.at(r, c);
        if (cell.kind == kLeft) {
          // A left half in the last column would have no cell for its partner. This must hold
          // before the next line may look at column c + 1.
          ASSERT_LT(c, TextScreen::kColumns - 1) << "at byte " << i;
          ASSERT_EQ(screen.at(r, c + 1).kind, kRight) << "at byte " << i;
          ASSERT_EQ(screen.at(r, c + 1).code, cell.code) << "at byte " << i;
        }
        if (cell.kind == kRight) {
          // The test of c comes first so that column -1 is never read. With the check above, it
          // makes the halves pair up in both directions.
          ASSERT_TRUE(c > 0 && screen.at(r, c - 1).kind == kLeft) << "at byte " << i;
        }
      }
    }
  }
  // The opening ESC abandons a half-read sequence, and a lead byte still waiting is shown and then
  // erased by the clear. ESC[2J also brings the cursor home, and ESC[m resets the attribute before
  // the text is written.
  write(console, "\033[2J\033[mOK");
  EXPECT_EQ(row_text(screen, 0), "OK");
  EXPECT_EQ(screen.at(0, 0).attr, kDefault);
  EXPECT_EQ(screen.cursor_column(), 2);
  EXPECT_EQ(screen.cursor_row(), 0);
}

}  // namespace
}  // namespace pc98
