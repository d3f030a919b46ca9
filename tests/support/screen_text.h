// The text screen read back as plain text, for tests.
#pragma once

#include <string>

#include "machine/text_screen.h"

// A row as text: ASCII as itself, other half-width codes '?', full-width halves '<' '>';
// trailing blanks dropped.
inline std::string row_text(const pc98::TextScreen& screen, int row) {
  std::string text;
  for (int c = 0; c < pc98::TextScreen::kColumns; ++c) {
    const pc98::TextCell& cell = screen.at(row, c);
    if (cell.kind == pc98::CellKind::kWideLeft) {
      text += '<';
    } else if (cell.kind == pc98::CellKind::kWideRight) {
      text += '>';
    } else {
      text += cell.code >= 0x20 && cell.code <= 0x7E ? static_cast<char>(cell.code) : '?';
    }
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}
