// What must hold for any bytes printed to the console: as it prints them the text screen stays
// consistent (cursor in the scroll area, every cell a valid code, full-width characters in
// whole pairs), and what the host would print of it is plain UTF-8 without a control
// character. Shared by the fuzz target and the corpus replay test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "machine/console.h"
#include "machine/shift_jis.h"
#include "machine/text_screen.h"
#include "picture/picture.h"

namespace fuzz_check {

inline bool valid_trail_cell(int value) { return value >= 0x21 && value <= 0x7E; }

// What is wrong with one row, or nothing.
inline const char* row_fault(const pc98::TextScreen& screen, int row) {
  using pc98::CellKind;
  for (int column = 0; column < pc98::TextScreen::kColumns; ++column) {
    const pc98::TextCell& cell = screen.at(row, column);
    const int j1 = cell.code >> 8, j2 = cell.code & 0xFF;
    switch (cell.kind) {
      case CellKind::kHalf:
        if (cell.code > 0xFF && !(pc98::is_nec_half_width(cell.code) && valid_trail_cell(j2))) {
          return "an invalid one-cell code";
        }
        break;
      case CellKind::kWideLeft:
        // Standard rows 21h-7Eh and the user-defined rows of lead bytes F0h-FCh.
        if (j1 < 0x21 || j1 > 0x98 || !valid_trail_cell(j2) || pc98::is_nec_half_width(cell.code)) {
          return "an invalid full-width code";
        }
        if (column + 1 >= pc98::TextScreen::kColumns ||
            screen.at(row, column + 1).kind != CellKind::kWideRight ||
            screen.at(row, column + 1).code != cell.code) {
          return "the left half of a full-width character alone";
        }
        break;
      case CellKind::kWideRight:
        if (column == 0 || screen.at(row, column - 1).kind != CellKind::kWideLeft) {
          return "the right half of a full-width character alone";
        }
        break;
      default:
        return "a cell of no kind";
    }
  }
  return nullptr;
}

// What is wrong with the screen: the cursor, the mode, and the rows from `first` to `last`.
inline std::string screen_fault(const pc98::TextScreen& screen, int first = 0,
                                int last = pc98::TextScreen::kRows - 1) {
  if (screen.lines() != 20 && screen.lines() != 25) return "lines neither 20 nor 25";
  if (screen.cursor_column() < 0 || screen.cursor_column() >= pc98::TextScreen::kColumns ||
      screen.cursor_row() < 0 || screen.cursor_row() > screen.scroll_bottom()) {
    return "cursor outside the scroll area";
  }
  for (int row = first; row <= last; ++row) {
    if (const char* fault = row_fault(screen, row)) {
      return std::string(fault) + " in row " + std::to_string(row);
    }
  }
  return {};
}

// A control character (C0, DEL or C1) or a malformed sequence in UTF-8 text.
inline std::string terminal_fault(const std::string& utf8) {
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

inline std::string check_console(const std::uint8_t* data, std::size_t size) {
  pc98::TextScreen screen;
  pc98::Console console(screen);
  for (std::size_t i = 0; i < size; ++i) {
    console.write(data[i]);
    // After every byte the cursor and its row; every few bytes, and at the end, all rows.
    const int row = screen.cursor_row();
    const bool all = i % 16 == 15 || i + 1 == size;
    const std::string fault = all ? screen_fault(screen) : screen_fault(screen, row, row);
    if (!fault.empty()) return fault + " after byte " + std::to_string(i);
  }
  for (int row = 0; row < pc98::TextScreen::kRows; ++row) {
    if (std::string fault = terminal_fault(pc98::text_row_utf8(screen, row)); !fault.empty()) {
      return fault + " in row " + std::to_string(row) + " as the host prints it";
    }
  }
  return {};
}

}  // namespace fuzz_check
