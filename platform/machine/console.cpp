/*
 * Turns a byte stream into characters, cursor moves and attributes on a text screen. Each byte
 * goes to the handler for the current state, which may change the state or pass a byte that breaks
 * off a sequence to control or text. Parameters gather in one Sequence record, which is acted on
 * when the final byte arrives. The cursor position is kept by the screen and read back from there,
 * while the wrap pending at the right edge is kept here; put sets it and move_to drops it.
 */
#include "machine/console.h"

#include <algorithm>

namespace pc98 {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr int kLastColumn = TextScreen::kColumns - 1;

}  // namespace

void Console::reset() {
  state_ = State::kText;
  lead_ = 0;
  attr_ = TextScreen::kDefaultAttr;
  wrap_pending_ = false;
  saved_column_ = 0;
  saved_row_ = 0;
  seq_ = Sequence{};
}

void Console::write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i) write(bytes[i]);
}

void Console::write(std::uint8_t byte) {
  switch (state_) {
    case State::kText:
      return text(byte);
    case State::kEscape:
    case State::kEscapeIntermediate:
      return escape(byte);
    case State::kCsi:
      return csi(byte);
    case State::kNecRow:
    case State::kNecColumn:
      return nec_locate(byte);
  }
}

void Console::locate(int column, int row) { move_to(column, row); }

void Console::text(std::uint8_t byte) {
  // The lead byte is cleared before anything else, so it is used once. For example, 88h then 9Fh
  // gives JIS 3021h, drawn two cells wide.
  if (lead_ != 0) {
    const std::uint8_t lead = lead_;
    lead_ = 0;
    if (is_sjis_trail(byte)) {
      const std::uint16_t jis = sjis_to_jis(lead, byte);
      return put(jis, !is_nec_half_width(jis));
    }
    put(lead, false);  // a lone lead byte shows as itself; `byte` goes on below
  }
  if (byte < 0x20) {
    control(byte);
  } else if (is_sjis_lead(byte)) {
    lead_ = byte;
  } else {
    put(byte, false);
  }
}

void Console::control(std::uint8_t byte) {
  const int column = screen_.cursor_column();
  const int row = screen_.cursor_row();
  switch (byte) {
    case '\r':
      return move_to(0, row);
    case '\n':
      return line_feed();
    case '\b':
      // At column 0 this asks for column -1 and relies on the clamping in move_to, as the tab does
      // when it asks for column 80.
      return move_to(wrap_pending_ ? column : column - 1, row);
    case '\t':
      return move_to((column / 8 + 1) * 8, row);
    case kEsc:
      state_ = State::kEscape;
      return;
    default:  // BEL and the other controls do nothing on this console
      return;
  }
}

void Console::escape(std::uint8_t byte) {
  const bool plain = state_ == State::kEscape;
  // Falling back to text first means that every return below ends the sequence unless it sets
  // another state. It must come before control, which sets kEscape again when the byte is ESC.
  state_ = State::kText;
  if (byte < 0x20) return control(byte);            // ESC itself starts over
  // Must be tested before the intermediate range, which contains '*' (2Ah).
  if (plain && byte == '*') return erase(true, 2);  // NEC's clear, though '*' is an intermediate
  if (byte <= 0x2F) {  // intermediates: the sequence goes on to a final byte
    state_ = State::kEscapeIntermediate;
    return;
  }
  // After an intermediate the final byte is dropped, so ESC ( B shows nothing.
  if (!plain) return;
  switch (byte) {
    case '[':
      seq_ = Sequence{};
      state_ = State::kCsi;
      return;
    case '=':
      seq_ = Sequence{};
      state_ = State::kNecRow;
      return;
    case 'D':
      return line_feed();
    case 'E':
      return next_line();
    case 'M':
      return reverse_line_feed();
    default:  // unknown: swallowed with its one byte
      return;
  }
}

// Collects one byte of an ESC [ sequence. ESC[5;10H leaves params 5 and 10 with count 2, and
// run_csi then moves to column 9, row 4, counted from 0.
void Console::csi(std::uint8_t byte) {
  if (byte < 0x20 || byte >= 0x7F) {  // abandon the sequence and take the byte afresh
    state_ = State::kText;
    text(byte);
  } else if (byte >= '0' && byte <= '9') {
    if (seq_.count == 0) seq_.count = 1;
    int& value = seq_.params[seq_.count - 1];
    // Clamping at each digit keeps the value from overflowing, however many digits come.
    if (!seq_.full) value = std::min(kMaxValue, value * 10 + (byte - '0'));
  } else if (byte == ';') {
    // A leading ';' stands for an empty first parameter: ESC[;5H reads as 0 and 5.
    if (seq_.count == 0) seq_.count = 1;
    if (seq_.count < kMaxParams) {
      ++seq_.count;
    } else {
      // Without this flag the digits of a 17th parameter would be appended to the 16th.
      seq_.full = true;
    }
  } else if (byte >= 0x3C && byte <= 0x3F && seq_.count == 0 && seq_.marker == 0) {
    seq_.marker = byte;
  } else if (byte < 0x40) {  // a misplaced marker, ':' or an intermediate byte
    // The sequence is still read to its final byte, so that its remaining bytes don't appear as
    // text.
    seq_.malformed = true;
  } else {
    state_ = State::kText;
    if (!seq_.malformed) run_csi(byte);
  }
}

void Console::nec_locate(std::uint8_t byte) {
  // ESC = row col, each a byte 20h above its 0-based value.
  if (byte < 0x20) {  // not a position: the sequence is abandoned
    state_ = State::kText;
    control(byte);
  } else if (state_ == State::kNecRow) {
    // The row waits in seq_ until the column byte comes: ESC = % * gives row 5, column 10.
    seq_.nec_row = byte - 0x20;
    state_ = State::kNecColumn;
  } else {
    state_ = State::kText;
    move_to(byte - 0x20, seq_.nec_row);
  }
}

void Console::run_csi(std::uint8_t final_byte) {
  const int column = screen_.cursor_column();
  const int row = screen_.cursor_row();
  if (seq_.marker == '>' && (final_byte == 'h' || final_byte == 'l')) {
    return set_private_modes(final_byte == 'h');
  }
  // Keeps a sequence with a private marker from running as the plain one with the same final byte.
  if (seq_.marker != 0) return;  // other private sequences are not this console's
  switch (final_byte) {
    case 'H':
    case 'f':  // row;column from 1, missing or 0 meaning 1
      return move_to(std::max(param(1), 1) - 1, std::max(param(0), 1) - 1);
    case 'A':
      return move_to(column, row - count_param());
    case 'B':
      return move_to(column, row + count_param());
    case 'C':
      return move_to(column + count_param(), row);
    case 'D':
      return move_to(column - count_param(), row);
    case 's':
      saved_column_ = column;
      saved_row_ = row;
      return;
    case 'u':
      return move_to(saved_column_, saved_row_);
    case 'J':
    case 'K':
      return erase(final_byte == 'J', param(0));
    case 'L':  // insert or delete lines from the cursor's down to the end of the scroll area
      screen_.scroll_down(row, screen_.scroll_bottom(), count_param());
      return move_to(0, row);
    case 'M':
      screen_.scroll_up(row, screen_.scroll_bottom(), count_param());
      return move_to(0, row);
    case 'm':
      return select_rendition();
    default:
      return;
  }
}

void Console::select_rendition() {
  // A bare ESC[m has no parameters, so the loop below would not reset anything.
  if (seq_.count == 0) attr_ = TextScreen::kDefaultAttr;
  for (int i = 0; i < seq_.count; ++i) {
    const int p = seq_.params[i];
    if (p == 0) attr_ = TextScreen::kDefaultAttr;
    if (p == 2) attr_ |= 0x10;
    if (p == 4) attr_ |= 0x08;
    if (p == 5) attr_ |= 0x02;
    if (p == 7) attr_ |= 0x04;
    // Clears a bit where the styles above set one; later values other than 0 leave it cleared.
    if (p == 8) attr_ &= 0xFE;
    if (p >= 30 && p <= 37) {
      // ANSI counts red 1, green 2, blue 4; the attribute holds them in bits 6, 7 and 5.
      const int ansi = p - 30;
      const int colour = (ansi & 1 ? 0x40 : 0) | (ansi & 2 ? 0x80 : 0) | (ansi & 4 ? 0x20 : 0);
      // Keeps the five style bits and replaces the colour: 33 gives ansi 3 and so C0h.
      attr_ = static_cast<std::uint8_t>((attr_ & 0x1F) | colour);
    }
  }
}

void Console::set_private_modes(bool set) {
  for (int i = 0; i < seq_.count; ++i) {
    const int mode = seq_.params[i];
    if (mode == 1) screen_.set_fkey_line_visible(!set);  // "set" hides the line
    if (mode == 3) screen_.set_lines(set ? 20 : 25);
    if (mode == 5) screen_.set_cursor_visible(!set);
  }
}

void Console::erase(bool whole_screen, int mode) {
  const int column = screen_.cursor_column();
  const int row = screen_.cursor_row();
  // J and K differ only in these bounds; the cursor's row and column split the area for modes 0
  // and 1.
  const int top = whole_screen ? 0 : row;
  const int bottom = whole_screen ? TextScreen::kRows - 1 : row;
  if (mode == 0) screen_.blank_span(row, column, bottom, kLastColumn);
  if (mode == 1) screen_.blank_span(top, 0, row, column);
  if (mode == 2) screen_.blank_span(top, 0, bottom, kLastColumn);
  if (mode <= 2) wrap_pending_ = false;
  // Only ESC[2J and ESC * home the cursor; ESC[2K leaves it in place.
  if (mode == 2 && whole_screen) move_to(0, 0);
}

void Console::put(std::uint16_t code, bool wide) {
  // Wrapping this late lets a character fill the bottom right cell without scrolling the screen.
  if (wrap_pending_) next_line();
  if (wide && screen_.cursor_column() == kLastColumn) next_line();
  // Read only now, since either next_line above may have moved the cursor.
  const int column = screen_.cursor_column();
  const int row = screen_.cursor_row();
  if (wide) {
    screen_.put_wide(row, column, code, attr_);
  } else {
    screen_.put_half(row, column, code, attr_);
  }
  const int next = column + (wide ? 2 : 1);
  screen_.set_cursor(std::min(next, kLastColumn), row);
  // Tests the unclamped column: a half-width character at 79 or a wide one at 78 gives 80, so the
  // cursor stays at 79 with the wrap pending.
  wrap_pending_ = next > kLastColumn;
}

void Console::move_to(int column, int row) {
  screen_.set_cursor(column, row);
  wrap_pending_ = false;
}

void Console::next_line() {
  move_to(0, screen_.cursor_row());
  line_feed();
}

void Console::line_feed() {
  const int row = screen_.cursor_row();
  if (row >= screen_.scroll_bottom()) {
    screen_.scroll_up(0, screen_.scroll_bottom(), 1);
    // The position is unchanged, but the call still cancels a pending wrap.
    return move_to(screen_.cursor_column(), row);
  }
  move_to(screen_.cursor_column(), row + 1);
}

void Console::reverse_line_feed() {
  const int row = screen_.cursor_row();
  if (row <= 0) {
    screen_.scroll_down(0, screen_.scroll_bottom(), 1);
    return move_to(screen_.cursor_column(), 0);
  }
  move_to(screen_.cursor_column(), row - 1);
}

}  // namespace pc98
