// What must hold for any bytes printed to the console: as it prints them the text screen stays
// consistent (cursor in the scroll area, every cell a valid code, full-width characters in
// whole pairs), and what the host would print of it is plain UTF-8 without a control
// character. Shared by the fuzz target and the corpus replay test.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "machine/console.h"
#include "machine/shift_jis.h"
#include "machine/text_screen.h"
#include "picture/picture.h"
#include "untraced.h"

namespace fuzz_check {

FUZZ_UNTRACED inline bool valid_trail_cell(int value) { return value >= 0x21 && value <= 0x7E; }

using Row = std::array<pc98::TextCell, pc98::TextScreen::kColumns>;

// What is wrong with one cell of a row, or nothing. The row is taken whole, once: fetching
// each cell from the screen would cost more than the console's own work.
FUZZ_UNTRACED inline const char* cell_fault(const Row& cells, int column) {
  using pc98::CellKind;
  const pc98::TextCell& cell = cells[static_cast<std::size_t>(column)];
  const int j1 = cell.code >> 8, j2 = cell.code & 0xFF;
  switch (cell.kind) {
    case CellKind::kHalf:
      if (cell.code > 0xFF && !(pc98::is_nec_half_width(cell.code) && valid_trail_cell(j2))) {
        return "an invalid one-cell code";
      }
      return nullptr;
    case CellKind::kWideLeft: {
      // Standard rows 21h-7Eh and the user-defined rows of lead bytes F0h-FCh.
      if (j1 < 0x21 || j1 > 0x98 || !valid_trail_cell(j2) || pc98::is_nec_half_width(cell.code)) {
        return "an invalid full-width code";
      }
      if (column + 1 >= pc98::TextScreen::kColumns) {
        return "the left half of a full-width character alone";
      }
      const pc98::TextCell& right = cells[static_cast<std::size_t>(column) + 1];
      if (right.kind != CellKind::kWideRight || right.code != cell.code) {
        return "the left half of a full-width character alone";
      }
      return nullptr;
    }
    case CellKind::kWideRight:
      if (column == 0 || cells[static_cast<std::size_t>(column) - 1].kind != CellKind::kWideLeft) {
        return "the right half of a full-width character alone";
      }
      return nullptr;
    default:
      return "a cell of no kind";
  }
}

// A row as power-on leaves it: sound, and what the host prints of it is too. Compared as
// bytes, which costs far less than judging each cell.
FUZZ_UNTRACED inline bool is_blank_row(const pc98::TextScreen& screen, int row) {
  static const pc98::TextScreen blank;
  return std::memcmp(screen.row_cells(row).data(), blank.row_cells(0).data(),
                     sizeof(pc98::TextCell) * pc98::TextScreen::kColumns) == 0;
}

// What is wrong with one row, or nothing.
FUZZ_UNTRACED inline const char* row_fault(const pc98::TextScreen& screen, int row) {
  if (is_blank_row(screen, row)) return nullptr;
  const Row& cells = screen.row_cells(row);
  for (int column = 0; column < pc98::TextScreen::kColumns; ++column) {
    if (const char* fault = cell_fault(cells, column)) return fault;
  }
  return nullptr;
}

FUZZ_UNTRACED inline const char* cursor_fault(const pc98::TextScreen& screen) {
  if (screen.lines() != 20 && screen.lines() != 25) return "lines neither 20 nor 25";
  if (screen.cursor_column() < 0 || screen.cursor_column() >= pc98::TextScreen::kColumns ||
      screen.cursor_row() < 0 || screen.cursor_row() > screen.scroll_bottom()) {
    return "cursor outside the scroll area";
  }
  return nullptr;
}

// What is wrong with the screen: the cursor, the mode, and the rows from `first` to `last`.
FUZZ_UNTRACED inline std::string screen_fault(const pc98::TextScreen& screen, int first = 0,
                                              int last = pc98::TextScreen::kRows - 1) {
  if (const char* fault = cursor_fault(screen)) return fault;
  for (int row = first; row <= last; ++row) {
    if (const char* fault = row_fault(screen, row)) {
      return std::string(fault) + " in row " + std::to_string(row);
    }
  }
  return {};
}

// A control character (C0, DEL or C1) or a malformed sequence in UTF-8 text.
FUZZ_UNTRACED inline std::string terminal_fault(const std::string& utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4 || i + length > utf8.size()) {
      return "malformed UTF-8";
    }
    std::uint32_t scalar = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return "malformed UTF-8";
      scalar = scalar << 6 | (next & 0x3F);
    }
    if (scalar < 0x20 || (scalar >= 0x7F && scalar <= 0x9F)) {
      return "a control character U+" + std::to_string(scalar);
    }
    i += length;
  }
  return {};
}

// The cells a write at (row, column) can have changed: the one or two it wrote and the
// partners it may have split.
FUZZ_UNTRACED inline const char* near_fault(const pc98::TextScreen& screen, int row, int column) {
  const int first = std::max(column - 1, 0);
  const int last = std::min(column + 2, pc98::TextScreen::kColumns - 1);
  const Row& cells = screen.row_cells(row);
  for (int c = first; c <= last; ++c) {
    if (const char* fault = cell_fault(cells, c)) return fault;
  }
  return nullptr;
}

FUZZ_UNTRACED inline std::string check_console(const std::uint8_t* data, std::size_t size) {
  pc98::TextScreen screen;
  pc98::Console console(screen);
  for (std::size_t i = 0; i < size; ++i) {
    const int row = screen.cursor_row(), column = screen.cursor_column();
    const std::uint64_t before = screen.generation();
    console.write(data[i]);
    // After every byte the cursor, and after one that changed the screen the cells where the
    // cursor stood and stands; every 64 bytes, and at the end, all rows, since scrolls and
    // erasures reach further.
    const bool all = i % 64 == 63 || i + 1 == size;
    std::string fault;
    if (all) {
      fault = screen_fault(screen);
    } else if (const char* cursor = cursor_fault(screen)) {
      fault = cursor;
    } else if (screen.generation() != before) {
      const char* near = near_fault(screen, row, column);
      if (!near) near = near_fault(screen, screen.cursor_row(), screen.cursor_column());
      if (near) fault = near;
    }
    if (!fault.empty()) return fault + " after byte " + std::to_string(i);
  }
  for (int row = 0; row < pc98::TextScreen::kRows; ++row) {
    if (is_blank_row(screen, row)) continue;
    if (std::string fault = terminal_fault(pc98::text_row_utf8(screen, row)); !fault.empty()) {
      return fault + " in row " + std::to_string(row) + " as the host prints it";
    }
  }
  return {};
}

}  // namespace fuzz_check
