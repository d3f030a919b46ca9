/*
 * Describes the machine at one vertical blank as a line of JSON. The free functions read the
 * page's checksum, the palette and the text from the machine without keeping anything; FrameLog
 * joins them and remembers the text rows it last wrote, so one object must serve a whole log, with
 * its lines asked for in order.
 */
#include "frame_log.h"

#include <cstdio>

#include "crc32.h"
#include "machine.h"
#include "picture.h"

namespace host {

// Each plane's result is the start value for the next, so the order of the planes is part of the
// checksum.
std::uint32_t display_page_crc(const pc98::Machine& machine) {
  std::uint32_t crc = 0;
  const int page = machine.video.display_page();
  for (int plane = 0; plane < pc98::VideoMemory::kPlanes; ++plane) {
    crc = crc32_update(crc, machine.video.plane_data(page, plane), pc98::VideoMemory::kPlaneShown);
  }
  return crc;
}

// Levels index kHex directly and must be 0 to 15: red 15, green 0, blue 10 gives "f0a".
std::string palette_text(const pc98::Machine& machine) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    const pc98::Rgb4& e = machine.palette.entry(i);
    if (i) out += ' ';
    out += kHex[e.r];
    out += kHex[e.g];
    out += kHex[e.b];
  }
  return out;
}

std::vector<std::string> text_rows(const pc98::Machine& machine) {
  std::vector<std::string> rows;
  for (int row = 0; row < pc98::TextScreen::kRows; ++row) {
    rows.push_back(pc98::text_row_utf8(machine.text, row));
  }
  return rows;
}

std::string json_string(const std::string& utf8) {
  std::string out = "\"";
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
  return out + "\"";
}

std::string FrameLog::line(const pc98::Machine& machine) {
  char head[160];
  // The buffer holds the widest values: 20 digits for v, 11 characters for page and 8 for crc.
  std::snprintf(head, sizeof head,
                "{\"v\":%llu,\"gfx\":%s,\"page\":%d,\"crc\":\"%08x\",\"palette\":",
                static_cast<unsigned long long>(machine.clock.vblank()),
                machine.graphics_on() ? "true" : "false", machine.video.display_page(),
                static_cast<unsigned>(display_page_crc(machine)));
  std::string out = head;
  out += json_string(palette_text(machine));
  std::vector<std::string> text = text_rows(machine);
  if (first_ || text != last_text_) {
    out += ",\"text\":[";
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (i) out += ',';
      out += json_string(text[i]);
    }
    out += ']';
    last_text_ = std::move(text);
    first_ = false;
  }
  out += "}\n";
  return out;
}

}  // namespace host
