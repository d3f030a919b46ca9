/*
 * Builds one JSON line per call from the machine's clock, video, palette and text, and keeps that
 * cheap by remembering what earlier calls worked out. FrameLog::line() drives it: the page's CRC,
 * the palette's text and the text rows are each guarded by a generation counter and worked out
 * again only when that has moved. The remembered values belong to one machine at a time.
 * display_page_crc() and text_rows() read everything afresh and touch none of that state.
 */
#include "run/frame_log.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "machine/machine.h"
#include "picture/picture.h"
#include "run/crc32.h"

namespace host {

// Each plane carries on from the CRC of the one before, so the result is that of the planes laid
// end to end in plane order.
std::uint32_t display_page_crc(const pc98::Machine& machine) {
  std::uint32_t crc = 0;
  const int page = machine.video.display_page();
  for (int plane = 0; plane < pc98::VideoMemory::kPlanes; ++plane) {
    crc = crc32_update(crc, machine.video.plane_data(page, plane), pc98::VideoMemory::kPlaneShown);
  }
  return crc;
}

namespace {

constexpr char kHex[] = "0123456789abcdef";

// The 16 colours on screen as "rgb" hex triples separated by blanks.
void append_palette_text(std::string& out, const pc98::Machine& machine) {
  // Each component indexes kHex directly and so must be 0 to 15: red 15, green 0, blue 10 reads
  // "f0a".
  for (int i = 0; i < 16; ++i) {
    const pc98::Rgb4& e = machine.palette.entry(i);
    if (i) out += ' ';
    out += kHex[e.r];
    out += kHex[e.g];
    out += kHex[e.b];
  }
}

bool needs_escape(char c) {
  // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control
  // characters.
  const auto byte = static_cast<unsigned char>(c);
  return c == '"' || c == '\\' || byte < 0x20 || byte == 0x7F;
}

void append_json_string(std::string& out, const std::string& utf8) {
  out += '"';
  if (std::none_of(utf8.begin(), utf8.end(), needs_escape)) {  // the usual row
    out += utf8;
    out += '"';
    return;
  }
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace

std::vector<std::string> text_rows(const pc98::Machine& machine) {
  std::vector<std::string> rows;
  for (int row = 0; row < pc98::TextScreen::kRows; ++row) {
    rows.push_back(pc98::text_row_utf8(machine.text, row));
  }
  return rows;
}

std::string json_string(const std::string& utf8) {
  std::string out;
  append_json_string(out, utf8);
  return out;
}

// Each page has its own memo, so flipping between two pages that nobody writes reads neither
// again.
std::uint32_t FrameLog::page_crc(const pc98::Machine& machine) {
  const int page = machine.video.display_page();
  KnownCrc& memo = page_crcs_[page];
  const std::uint64_t generation = machine.video.generation(page);
  if (!memo.known || memo.generation != generation) {
    IncrementalPageCrc::Planes planes{};
    for (std::size_t plane = 0; plane < planes.size(); ++plane) {
      planes[plane] = machine.video.plane_data(page, static_cast<int>(plane));
    }
    memo = KnownCrc{true, generation, shown_crc_.crc(planes)};
  }
  return memo.crc;
}

bool FrameLog::read_text(const pc98::TextScreen& text) {
  // A cell is its bytes, so rows compare as memory: the status line changes at every blank of
  // play, and this looks at every row each time.
  static_assert(std::has_unique_object_representations_v<pc98::TextCell>);
  bool changed = false;
  for (int row = 0; row < pc98::TextScreen::kRows; ++row) {
    const auto& cells = text.row_cells(row);
    // On the first line cells_ may hold nothing yet or another machine's rows, so a match there
    // would prove nothing.
    if (!first_ && std::memcmp(cells.data(), cells_[row].data(), sizeof cells) == 0) continue;
    cells_[row] = cells;
    pc98::text_row_utf8(text, row, row_scratch_);
    // Cells can differ and still read as the same text; such a row does not count as changed.
    if (row_scratch_ != rows_[row]) {
      rows_[row].swap(row_scratch_);
      rows_json_[row].clear();
      append_json_string(rows_json_[row], rows_[row]);
      changed = true;
    }
  }
  return changed;
}

const std::string& FrameLog::line(const pc98::Machine& machine) {
  // Another machine's generation counters could match the remembered ones by chance, so they must
  // not be compared.
  if (machine_ != &machine) {
    machine_ = &machine;
    page_crcs_ = {};
    palette_known_ = false;
    first_ = true;
  }
  // Put together by hand, not by snprintf: this runs at every blank.
  out_ = "{\"v\":";
  char number[24];
  out_.append(number, std::to_chars(number, number + sizeof number, machine.clock.vblank()).ptr);
  out_ += machine.graphics_on() ? ",\"gfx\":true" : ",\"gfx\":false";
  out_ += ",\"page\":";
  out_ += static_cast<char>('0' + machine.video.display_page());  // 0 or 1
  out_ += ",\"crc\":\"";
  const std::uint32_t crc = page_crc(machine);
  // Highest digit first, with leading zeros kept: 0x1a is written 0000001a.
  for (int shift = 28; shift >= 0; shift -= 4) out_ += kHex[(crc >> shift) & 0xFu];
  out_ += "\",\"palette\":\"";
  if (!palette_known_ || machine.palette.generation() != palette_generation_) {
    palette_text_.clear();
    append_palette_text(palette_text_, machine);
    palette_generation_ = machine.palette.generation();
    palette_known_ = true;
  }
  out_ += palette_text_;
  out_ += '"';
  // rows_ always holds what the last line with text said, updated as the text changes.
  const bool text_changed =
      (first_ || machine.text.generation() != text_generation_) && read_text(machine.text);
  if (first_ || text_changed) {
    out_ += ",\"text\":[";
    for (std::size_t i = 0; i < rows_json_.size(); ++i) {
      if (i) out_ += ',';
      out_ += rows_json_[i];
    }
    out_ += ']';
  }
  text_generation_ = machine.text.generation();
  // Cleared this late because read_text() and the text block above both test it.
  first_ = false;
  out_ += "}\n";
  return out_;
}

}  // namespace host
