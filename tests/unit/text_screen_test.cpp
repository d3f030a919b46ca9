/*
 * Exercises the text screen's cells, cursor, line settings and scrolling, each test on a
 * TextScreen of its own. The tables hold an operation and the rows it must leave; row_text turns a
 * row into a string, in which a wide character reads as <> and trailing blanks are dropped. Many
 * of the edits turn on one rule: a wide character fills two cells, and overwriting either half
 * blanks the other.
 */
#include "machine/text_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/screen_text.h"

namespace pc98 {
namespace {

TEST(TextScreenTest, PowerBlanksCellsAndRestoresTheFlags) {
  TextScreen screen;
  screen.put_wide(3, 4, 0x2422, 0x45);
  screen.set_lines(20);
  screen.set_fkey_line_visible(false);
  screen.set_cursor_visible(false);
  screen.set_cursor(7, 9);
  screen.power();
  for (int r = 0; r < TextScreen::kRows; ++r) {
    for (int c = 0; c < TextScreen::kColumns; ++c) ASSERT_EQ(screen.at(r, c), TextCell{});
  }
  EXPECT_EQ(screen.at(0, 0).attr, 0xE1);
  EXPECT_EQ(screen.cursor_column(), 0);
  EXPECT_EQ(screen.cursor_row(), 0);
  EXPECT_TRUE(screen.cursor_visible());
  EXPECT_TRUE(screen.fkey_line_visible());
  EXPECT_EQ(screen.lines(), 25);
}

TEST(TextScreenTest, CellAccessIsClampedOntoTheScreen) {
  TextScreen screen;
  // Compares addresses, not contents: row and column are clamped separately, so (-3, 200) is the
  // very cell (0, 79).
  EXPECT_EQ(&screen.at(-3, 200), &screen.at(0, 79));
  EXPECT_EQ(&screen.at(99, -1), &screen.at(24, 0));
}

struct AreaCase {
  int lines_requested;
  bool fkey_line;
  int lines;
  int scroll_bottom;
};

class TextScreenArea : public testing::TestWithParam<AreaCase> {};

TEST_P(TextScreenArea, BoundsTheScrollAreaAndClampsTheCursor) {
  const AreaCase& c = GetParam();
  TextScreen screen;
  // Without the function key line the cursor can go down to row 24, so the later calls have to
  // pull it back into a smaller area.
  screen.set_fkey_line_visible(false);
  screen.set_cursor(200, 24);
  screen.set_lines(c.lines_requested);
  screen.set_fkey_line_visible(c.fkey_line);
  EXPECT_EQ(screen.lines(), c.lines);
  EXPECT_EQ(screen.scroll_bottom(), c.scroll_bottom);
  EXPECT_EQ(screen.cursor_row(), c.scroll_bottom);
  EXPECT_EQ(screen.cursor_column(), 79);
  screen.set_cursor(-5, -5);
  EXPECT_EQ(screen.cursor_row(), 0);
  EXPECT_EQ(screen.cursor_column(), 0);
}

// The last row of the area is lines - 1, less one more for the function key line: 20 lines with it
// give 18. A request of 21 results in 25 lines.
INSTANTIATE_TEST_SUITE_P(TextScreenAreas, TextScreenArea,
                         testing::Values(AreaCase{25, true, 25, 23}, AreaCase{25, false, 25, 24},
                                         AreaCase{20, true, 20, 18}, AreaCase{20, false, 20, 19},
                                         AreaCase{21, false, 25, 24}));

struct EditCase {
  const char* name;
  std::function<void(TextScreen&)> edit;
  std::vector<std::string> rows;  // rows 0 onwards
};

void fill_row(TextScreen& screen, int row, char ch) {
  for (int c = 0; c < TextScreen::kColumns; ++c) screen.put_half(row, c, std::uint16_t(ch), 0xE1);
}

void put_wides(TextScreen& screen, std::initializer_list<int> columns) {
  for (int c : columns) screen.put_wide(0, c, 0x2422, 0xE1);
}

const std::string a78(78, 'a');

const EditCase kEdits[] = {
    {"half_over_left_half",
     [](TextScreen& s) {
       put_wides(s, {0});
       s.put_half(0, 0, 'x', 0xE1);
     },
     {"x"}},
    {"half_over_right_half",
     [](TextScreen& s) {
       put_wides(s, {0});
       s.put_half(0, 1, 'x', 0xE1);
     },
     {" x"}},
    {"wide_over_right_half",
     [](TextScreen& s) {
       put_wides(s, {0, 1});
     },
     {" <>"}},
    {"wide_across_two_wides",
     [](TextScreen& s) {
       // The last wide, at 1, takes the right half of the first and the left half of the second,
       // so cells 0 and 3 are blanked.
       put_wides(s, {0, 2, 1});
     },
     {" <>"}},
    {"wide_at_last_column_ignored", [](TextScreen& s) { put_wides(s, {79}); }, {""}},
    {"off_screen_ignored",
     [](TextScreen& s) {
       // Writes outside the screen are dropped, while at() clamps: clamped, the x would show up in
       // row 0.
       s.put_half(-1, 0, 'x', 0xE1);
       s.put_half(0, 80, 'x', 0xE1);
       s.put_wide(25, 0, 0x2422, 0xE1);
     },
     {""}},
    {"blank_cuts_wides_at_both_ends",
     [](TextScreen& s) {
       put_wides(s, {0, 2, 4});
       // Both ends are inclusive. The span covers only cells 1 and 2, but cells 0 and 3 hold the
       // other halves and go too; the wide at 4 stays.
       s.blank_span(0, 1, 0, 2);
     },
     {"    <>"}},
    {"blank_across_rows",
     [](TextScreen& s) {
       for (int r = 0; r < 3; ++r) fill_row(s, r, 'a');
       // The span runs in reading order from row 0, column 78 to row 2, column 1: the end of row
       // 0, all of row 1 and two cells of row 2.
       s.blank_span(0, 78, 2, 1);
     },
     {a78, "", "  " + a78}},
    {"blank_reversed_span_ignored",
     [](TextScreen& s) {
       fill_row(s, 0, 'a');
       s.blank_span(0, 5, 0, 4);
     },
     {std::string(80, 'a')}},
};

// gtest finds this by the argument's type and prints the name instead of the bytes of the struct.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class TextScreenEdit : public testing::TestWithParam<EditCase> {};

TEST_P(TextScreenEdit, LeavesTheExpectedRows) {
  TextScreen screen;
  GetParam().edit(screen);
  const auto& rows = GetParam().rows;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    EXPECT_EQ(row_text(screen, static_cast<int>(r)), rows[r]) << "row " << r;
  }
}

INSTANTIATE_TEST_SUITE_P(TextScreenEdits, TextScreenEdit, testing::ValuesIn(kEdits),
                         [](const testing::TestParamInfo<EditCase>& edit) {
                           return std::string(edit.param.name);
                         });

struct ScrollCase {
  bool up;
  int top, bottom, count;
  std::vector<std::string> rows;  // rows 0 to 4, labelled "0" to "4" before the scroll
};

class TextScreenScroll : public testing::TestWithParam<ScrollCase> {};

// Rows outside top to bottom stay, and the rows left free are blanked: up by 1 in 1 to 3 moves 2
// and 3 one row up and empties row 3.
TEST_P(TextScreenScroll, MovesRowsWithinTheArea) {
  const ScrollCase& c = GetParam();
  TextScreen screen;
  for (int r = 0; r < 5; ++r) screen.put_half(r, 0, std::uint16_t('0' + r), 0xE1);
  if (c.up) {
    screen.scroll_up(c.top, c.bottom, c.count);
  } else {
    screen.scroll_down(c.top, c.bottom, c.count);
  }
  for (int r = 0; r < 5; ++r) EXPECT_EQ(row_text(screen, r), c.rows[r]) << "row " << r;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(TextScreenScrolls, TextScreenScroll, testing::Values(
    ScrollCase{true, 1, 3, 1, {"0", "2", "3", "", "4"}},
    ScrollCase{true, 1, 3, 5, {"0", "", "", "", "4"}},    // beyond the area: all blank
    ScrollCase{true, -5, 2, 1, {"1", "2", "", "3", "4"}},  // top clamped to row 0
    ScrollCase{false, 1, 3, 1, {"0", "", "1", "2", "4"}},
    ScrollCase{false, 1, 3, 2, {"0", "", "", "1", "4"}},
    ScrollCase{true, 3, 1, 1, {"0", "1", "2", "3", "4"}},  // empty area
    ScrollCase{false, 0, 4, 0, {"0", "1", "2", "3", "4"}}));
// clang-format on

TEST(TextScreenTest, BrokenHalfKeepsItsOwnAttribute) {
  TextScreen screen;
  screen.put_wide(0, 0, 0x2422, 0x45);
  screen.put_half(0, 0, 'x', 0xE1);
  // The remaining half becomes a half-width space and keeps the wide's 45h, not the E1h of the x
  // that broke it.
  EXPECT_EQ(screen.at(0, 1), (TextCell{0x20, 0x45, CellKind::kHalf}));
}

}  // namespace
}  // namespace pc98
