// The text screen: 80 × 25 cells of text VRAM in front of the graphics, and the cursor.
//
// Also the display flags the console sets (cursor, function-key line, 20 or 25 lines).
//
// A full-width character fills two neighbouring cells, kWideLeft then kWideRight, both with
// the same code. Every write keeps that pairing: a half that is overwritten or blanked turns
// its partner into a blank half-width cell (code 20h, the partner's own attribute kept, as on
// the hardware where attributes are per cell), so no half is ever left on its own.
//
// With the function-key line shown it takes the bottom row of the shown lines and lies outside
// the scroll area; its labels are drawn by the picture code, not stored here.
#pragma once

#include <array>
#include <cstdint>

namespace pc98 {

enum class CellKind : std::uint8_t { kHalf, kWideLeft, kWideRight };

struct TextCell {
  // kHalf: a byte 00h-FFh (ASCII, JIS X 0201 katakana A1h-DFh, or any other single byte the
  // console shows as itself) or a JIS code 2921h-2B7Eh of NEC's half-width two-byte rows
  // 09h-0Bh; kWide*: the JIS X 0208 code (j1 << 8) | j2, the same in both halves.
  std::uint16_t code = 0x20;
  // Bit 0 shown (0 = secret), 1 blink, 2 reverse, 3 underline, 4 vertical line, 5 blue,
  // 6 red, 7 green.
  std::uint8_t attr = 0xE1;
  CellKind kind = CellKind::kHalf;
};

inline bool operator==(const TextCell& a, const TextCell& b) {
  return a.code == b.code && a.attr == b.attr && a.kind == b.kind;
}

class TextScreen {
 public:
  static constexpr int kColumns = 80, kRows = 25;
  static constexpr std::uint8_t kDefaultAttr = 0xE1;  // white, shown

  TextScreen() { power(); }
  // Blank cells (space, E1h), cursor home and visible, function-key line shown, 25 lines.
  void power();

  // Cell access; out-of-range indices are clamped onto the screen. Cells change only through
  // the operations below, which keep the generation.
  const TextCell& at(int row, int column) const;
  const std::array<TextCell, kColumns>& row_cells(int row) const;
  // Moves on with every change to what the screen shows: cells, the cursor while it is
  // visible, the function-key line, the number of lines (and at power-on).
  std::uint64_t generation() const { return generation_; }

  int cursor_column() const { return cursor_column_; }
  int cursor_row() const { return cursor_row_; }
  bool cursor_visible() const { return cursor_visible_; }
  bool fkey_line_visible() const { return fkey_line_visible_; }
  int lines() const { return lines_; }  // 25 or 20
  // The last row of the scroll area, which starts at row 0: the last row the cursor may use.
  int scroll_bottom() const { return lines_ - (fkey_line_visible_ ? 2 : 1); }

  // Places the cursor, clamped into columns 0-79 and rows 0 to scroll_bottom().
  void set_cursor(int column, int row);
  void set_cursor_visible(bool visible);
  // These two change the scroll area and clamp the cursor into it; the cells stay as they are
  // (rows 20-24 keep their text while 20 lines are shown).
  void set_fkey_line_visible(bool visible);
  void set_lines(int lines);  // 20 gives 20 lines, anything else 25

  // Writes one cell; a cell off the screen is not written.
  void put_half(int row, int column, std::uint16_t code, std::uint8_t attr);
  // Writes a full-width character into `column` and `column` + 1; nothing is written unless
  // both cells are on the screen.
  void put_wide(int row, int column, std::uint16_t code, std::uint8_t attr);
  // Blanks the cells from (first_row, first_column) to (last_row, last_column) inclusive, in
  // reading order; positions are clamped onto the screen.
  void blank_span(int first_row, int first_column, int last_row, int last_column);
  // Move rows top to bottom (inclusive, clamped) up or down by `count` lines, blanking the
  // rows that come free; a count beyond the area blanks all of it.
  void scroll_up(int top, int bottom, int count);
  void scroll_down(int top, int bottom, int count);

 private:
  using Row = std::array<TextCell, kColumns>;
  void split_wide(int row, int column);
  void blank_rows(int first_row, int last_row);

  std::array<Row, kRows> cells_{};
  int cursor_column_ = 0;
  int cursor_row_ = 0;
  bool cursor_visible_ = true;
  bool fkey_line_visible_ = true;
  int lines_ = kRows;
  std::uint64_t generation_ = 0;
};

}  // namespace pc98
