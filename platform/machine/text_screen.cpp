/*
 * Keeps the grid of character cells, the cursor and the display flags, and moves a generation
 * counter on when what is shown changes. Single-character writes skip the counter when the cells
 * already hold the same content, and otherwise break up full-width characters they would cut
 * before storing. Clearing and scrolling work on clamped ranges. A change of the scroll area sends
 * the cursor back through set_cursor, which pulls it inside.
 */
#include "machine/text_screen.h"

#include <algorithm>

namespace pc98 {

namespace {

bool on_screen(int row, int column) {
  return row >= 0 && row < TextScreen::kRows && column >= 0 && column < TextScreen::kColumns;
}

}  // namespace

void TextScreen::power() {
  // Moved on, not reset, so a number remembered from before power-on cannot match the new screen.
  ++generation_;
  for (Row& row : cells_) row.fill(TextCell{});
  cursor_column_ = 0;
  cursor_row_ = 0;
  cursor_visible_ = true;
  fkey_line_visible_ = true;
  lines_ = kRows;
}

const TextCell& TextScreen::at(int row, int column) const {
  return cells_[std::clamp(row, 0, kRows - 1)][std::clamp(column, 0, kColumns - 1)];
}

const std::array<TextCell, TextScreen::kColumns>& TextScreen::row_cells(int row) const {
  return cells_[std::clamp(row, 0, kRows - 1)];
}

void TextScreen::set_cursor(int column, int row) {
  column = std::clamp(column, 0, kColumns - 1);
  row = std::clamp(row, 0, scroll_bottom());
  // Moving a hidden cursor changes nothing visible; set_cursor_visible counts the change when it
  // appears.
  if (cursor_visible_ && (column != cursor_column_ || row != cursor_row_)) ++generation_;
  cursor_column_ = column;
  cursor_row_ = row;
}

void TextScreen::set_cursor_visible(bool visible) {
  if (visible != cursor_visible_) ++generation_;
  cursor_visible_ = visible;
}

void TextScreen::set_fkey_line_visible(bool visible) {
  if (visible != fkey_line_visible_) ++generation_;
  fkey_line_visible_ = visible;
  // Must follow the assignment, since scroll_bottom() reads the flag: with 25 lines, a cursor on
  // row 24 moves to row 23 when the line appears.
  set_cursor(cursor_column_, cursor_row_);
}

void TextScreen::set_lines(int lines) {
  lines = lines == 20 ? 20 : kRows;
  if (lines != lines_) ++generation_;
  lines_ = lines;
  set_cursor(cursor_column_, cursor_row_);
}

// Expects a position on the screen and leaves the generation to the caller. A half-width cell has
// no partner and stays untouched.
void TextScreen::split_wide(int row, int column) {
  TextCell& cell = cells_[row][column];
  int partner = -1;
  if (cell.kind == CellKind::kWideLeft) partner = column + 1;
  if (cell.kind == CellKind::kWideRight) partner = column - 1;
  if (partner < 0 || partner >= kColumns) return;
  for (TextCell* half : {&cell, &cells_[row][partner]}) {
    half->code = 0x20;
    half->kind = CellKind::kHalf;
  }
}

void TextScreen::put_half(int row, int column, std::uint16_t code, std::uint8_t attr) {
  if (!on_screen(row, column)) return;
  const TextCell cell{code, attr, CellKind::kHalf};
  if (cells_[row][column] == cell) return;  // as it was: nothing changes
  ++generation_;
  // Before the store, because the old kind is what tells where the partner lies.
  split_wide(row, column);
  cells_[row][column] = cell;
}

void TextScreen::put_wide(int row, int column, std::uint16_t code, std::uint8_t attr) {
  if (!on_screen(row, column) || !on_screen(row, column + 1)) return;
  const TextCell left{code, attr, CellKind::kWideLeft}, right{code, attr, CellKind::kWideRight};
  if (cells_[row][column] == left && cells_[row][column + 1] == right) return;
  ++generation_;
  // Both ends may cut a neighbour: with pairs at columns 4-5 and 6-7, a write at 5 leaves blanks
  // at 4 and 7.
  split_wide(row, column);
  split_wide(row, column + 1);
  cells_[row][column] = left;
  cells_[row][column + 1] = right;
}

void TextScreen::blank_span(int first_row, int first_column, int last_row, int last_column) {
  first_row = std::clamp(first_row, 0, kRows - 1);
  last_row = std::clamp(last_row, 0, kRows - 1);
  first_column = std::clamp(first_column, 0, kColumns - 1);
  last_column = std::clamp(last_column, 0, kColumns - 1);
  if (first_row > last_row || (first_row == last_row && first_column > last_column)) return;
  ++generation_;
  // Only the two ends can cut a full-width character in two.
  split_wide(first_row, first_column);
  split_wide(last_row, last_column);
  for (int r = first_row; r <= last_row; ++r) {
    Row& cells = cells_[r];
    // From (2, 70) to (4, 5): row 2 from column 70, all of row 3, row 4 up to column 5.
    const int from = r == first_row ? first_column : 0;
    const int to = r == last_row ? last_column : kColumns - 1;
    std::fill(cells.begin() + from, cells.begin() + to + 1, TextCell{});
  }
}

// Whole rows cannot cut a pair, so no split is needed. Both scrolls rely on this call to move the
// generation on.
void TextScreen::blank_rows(int first_row, int last_row) {
  ++generation_;
  first_row = std::max(first_row, 0);
  last_row = std::min(last_row, kRows - 1);
  for (int r = first_row; r <= last_row; ++r) cells_[r].fill(TextCell{});
}

void TextScreen::scroll_up(int top, int bottom, int count) {
  top = std::max(top, 0);
  bottom = std::min(bottom, kRows - 1);
  if (top > bottom || count <= 0) return;
  count = std::min(count, bottom - top + 1);
  // Rows 0-23 up by 1: rows 1-23 land on 0-22, then row 23 is blanked.
  std::copy(cells_.begin() + top + count, cells_.begin() + bottom + 1, cells_.begin() + top);
  blank_rows(bottom - count + 1, bottom);
}

void TextScreen::scroll_down(int top, int bottom, int count) {
  top = std::max(top, 0);
  bottom = std::min(bottom, kRows - 1);
  if (top > bottom || count <= 0) return;
  count = std::min(count, bottom - top + 1);
  // Copied from the last row backwards, since the target overlaps the source further down and a
  // forward copy would overwrite rows not yet moved.
  std::copy_backward(cells_.begin() + top, cells_.begin() + bottom + 1 - count,
                     cells_.begin() + bottom + 1);
  blank_rows(top, top + count - 1);
}

}  // namespace pc98
