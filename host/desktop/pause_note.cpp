#include "pause_note.h"

#include <algorithm>
#include <string>

#include "machine/video_memory.h"
#include "picture/font.h"

namespace host {
namespace {

constexpr int kGlyphHeight = 16;
constexpr int kMargin = 8;                  // dots of box around the text
constexpr std::uint32_t kBox = 0xD0202020;  // dark grey, mostly opaque
constexpr std::uint16_t kJisDash = 0x213D;  // the full-width dash

// One glyph row's dots, leftmost first, for a half-width character or the full-width dash.
struct Glyph {
  const std::uint8_t* rows;
  int bytes;  // 1: 8 dots wide, 2: 16
};

}  // namespace

NotePicture pause_note() {
  const std::string before = "paused ", after = " click to resume";
  std::vector<Glyph> glyphs;
  for (char c : before) glyphs.push_back({pc98::font::half_glyph(static_cast<std::uint8_t>(c)), 1});
  glyphs.push_back({pc98::font::full_glyph(kJisDash), 2});
  for (char c : after) glyphs.push_back({pc98::font::half_glyph(static_cast<std::uint8_t>(c)), 1});
  int dots = 0;
  for (const Glyph& g : glyphs) dots += 8 * g.bytes;

  NotePicture note;
  note.w = dots + 2 * kMargin;
  note.h = kGlyphHeight + 2 * kMargin;
  note.argb.assign(static_cast<std::size_t>(note.w) * note.h, kBox);
  int x = kMargin;
  for (const Glyph& g : glyphs) {
    for (int row = 0; row < kGlyphHeight; ++row) {
      for (int dot = 0; dot < 8 * g.bytes; ++dot) {
        const std::uint8_t bits = g.rows[row * g.bytes + dot / 8];
        if (!(bits & (0x80 >> (dot % 8)))) continue;
        note.argb[static_cast<std::size_t>(kMargin + row) * note.w + x + dot] =
            0xFF000000u | kNoteInk;
      }
    }
    x += 8 * g.bytes;
  }
  return note;
}

NotePlace place_note(const Placement& picture, int note_w, int note_h) {
  NotePlace place;
  place.times = std::max(1, picture.w / pc98::VideoMemory::kWidth);
  while (place.times > 1 && note_w * place.times > picture.w) --place.times;
  place.x = picture.x + (picture.w - note_w * place.times) / 2;
  place.y = picture.y + (picture.h - note_h * place.times) / 2;
  return place;
}

}  // namespace host
