// The console: the DOS console's output path from standard output onto the text screen.
//
// Bytes from a program's standard output arrive a byte at a time.
//
// Text: bytes 20h-7Eh and the katakana A1h-DFh take one cell at the cursor in the current
// attribute. A Shift-JIS pair becomes its JIS code: NEC's half-width rows 09h-0Bh take one
// cell, every other two-byte code two. Any other byte that is neither a control nor a lead
// byte (7Fh, 80h, A0h, FDh-FFh) is shown as that one-byte code, and so is a lead byte that is
// not followed by a trail byte; the byte after it is then taken afresh.
//
// Cursor: writing column 79 leaves the cursor there with a wrap pending; the next character
// first goes to column 0 of the next line. CR, LF, BS, TAB and every sequence that moves the
// cursor or erases cancel the wrap; attribute and mode changes, ESC[s, ignored controls and
// unknown sequences keep it. BS with a wrap pending stays on column 79, so the next character
// replaces the last one written. A full-width character at column 79 starts the next line.
// CR: column 0. LF: down one line, column kept. BS: left, not past column 0. TAB: the next
// multiple of 8, at most column 79. BEL and the other C0 controls are ignored. A line feed on
// the last row of the scroll area scrolls it up. Cells that come free by scrolling or erasing
// are blank in the default attribute.
//
// Escape sequences: ESC [, an optional private marker (3Ch-3Fh), up to 16 parameters of at
// most 9999 each (later parameters are dropped), a final byte 40h-7Eh. Known: H f A B C D s u
// J K L M m, and with '>' h and l for modes 1, 3, 5. ESC[J and ESC[2J clear through row 24,
// whatever the scroll area; L and M work from the cursor's row to the end of the scroll area
// and leave the cursor in column 0. SGR values other than 0, 2, 4, 5, 7, 8 and 30-37 are
// ignored. Showing the function-key line or going to 20 lines clamps the cursor into the
// smaller area; no text moves, and rows 20-24 keep their cells while hidden. NEC's own:
// ESC * (clear, home), ESC = row col (each + 20h), ESC D / E / M (index, next line, reverse
// index). ESC with intermediates 20h-2Fh runs to its final byte; ESC and any other byte is two
// bytes. Unknown and malformed sequences are swallowed whole. A control inside a sequence
// abandons it and acts as a control (ESC starts a new one), and so does a byte 7Fh-FFh inside
// ESC [, which is then taken as text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "machine/shift_jis.h"
#include "machine/text_screen.h"

namespace pc98 {

class Console {
 public:
  explicit Console(TextScreen& screen) : screen_(screen) { reset(); }

  // Parser state, attribute, saved cursor and pending wrap back to the power-on state; the
  // screen is left alone.
  void reset();
  void write(std::uint8_t byte);
  void write(const void* data, std::size_t size);
  // The DOS extension interrupt's cursor placement, column first, both from 0. Values off
  // the screen are clamped into columns 0-79 and rows 0 to the last row of the scroll area.
  void locate(int column, int row);

 private:
  enum class State : std::uint8_t {
    kText,
    kEscape,
    kEscapeIntermediate,
    kCsi,
    kNecRow,
    kNecColumn
  };
  static constexpr int kMaxParams = 16;
  static constexpr int kMaxValue = 9999;

  // The escape sequence being read.
  struct Sequence {
    std::array<int, kMaxParams> params{};  // a missing parameter reads 0
    int count = 0;                         // parameters begun, at most kMaxParams
    bool full = false;  // a parameter beyond kMaxParams began: its digits are dropped
    std::uint8_t marker = 0;
    bool malformed = false;
    int nec_row = 0;
  };

  void text(std::uint8_t byte);
  void control(std::uint8_t byte);
  void escape(std::uint8_t byte);
  void csi(std::uint8_t byte);
  void nec_locate(std::uint8_t byte);
  void run_csi(std::uint8_t final_byte);
  void select_rendition();
  void set_private_modes(bool set);
  void erase(bool whole_screen, int mode);  // ESC[nJ, ESC[nK

  void put(std::uint16_t code, bool wide);
  void move_to(int column, int row);  // clamped; cancels a pending wrap
  void next_line();                   // column 0 of the next line
  void line_feed();                   // down one line, scrolling at the bottom
  void reverse_line_feed();
  int param(int index) const { return index < seq_.count ? seq_.params[index] : 0; }
  int count_param() const { return param(0) < 1 ? 1 : param(0); }  // missing or 0 means 1

  TextScreen& screen_;
  State state_ = State::kText;
  std::uint8_t lead_ = 0;  // a Shift-JIS lead byte waiting for its trail byte, or 0
  std::uint8_t attr_ = TextScreen::kDefaultAttr;
  bool wrap_pending_ = false;
  int saved_column_ = 0;
  int saved_row_ = 0;
  Sequence seq_;
};

}  // namespace pc98
