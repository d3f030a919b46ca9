#include "pause_note.h"

#include <algorithm>
#include <string>

#include "machine/video_memory.h"
#include "picture/font.h"
#include "text/words.h"

namespace host {
namespace {

constexpr int kGlyphHeight = 16;
constexpr int kLineGap = 4;                 // dots between two lines
constexpr int kMargin = 8;                  // dots of box around the text
constexpr std::uint32_t kBox = 0xD0202020;  // dark grey, mostly opaque

// One glyph row's dots, leftmost first: a half-width character or a full-width one.
struct Glyph {
  const std::uint8_t* rows;
  int bytes;  // 1: 8 dots wide, 2: 16
};

// The next character of UTF-8 `text` at `at`, moving `at` past it; 0 for a byte that starts
// none (which it skips alone).
std::uint32_t next_scalar(const std::string& text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at++);
  if (lead < 0x80) return lead;
  const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (more < 0 || at + more > text.size()) return 0;
  std::uint32_t scalar = lead & (0x3Fu >> more);
  for (int i = 0; i < more; ++i) {
    if ((byte(at) & 0xC0) != 0x80) return 0;
    scalar = scalar << 6 | (byte(at++) & 0x3Fu);
  }
  return scalar;
}

// Printable ASCII in the machine's half-width glyphs; the rest in its full-width ones where
// JIS has the character (our Japanese, the dash "—"); anything else as "?".
std::vector<Glyph> glyphs_of(const std::string& line) {
  std::vector<Glyph> glyphs;
  for (std::size_t at = 0; at < line.size();) {
    std::uint32_t scalar = next_scalar(line, at);
    if (scalar == 0x2014) scalar = 0x2015;  // the dash as the font's table names it
    if (scalar >= 0x20 && scalar < 0x7F) {
      glyphs.push_back({pc98::font::half_glyph(static_cast<std::uint8_t>(scalar)), 1});
    } else if (const std::uint16_t jis = scalar >= 0x80 ? pc98::font::unicode_to_jis(scalar) : 0;
               jis != 0 && pc98::font::has_full_glyph(jis)) {
      glyphs.push_back({pc98::font::full_glyph(jis), 2});
    } else {
      glyphs.push_back({pc98::font::half_glyph('?'), 1});
    }
  }
  return glyphs;
}

int dots_of(const std::vector<Glyph>& glyphs) {
  int dots = 0;
  for (const Glyph& g : glyphs) dots += 8 * g.bytes;
  return dots;
}

}  // namespace

NotePicture note_picture(const std::vector<std::string>& lines) {
  std::vector<std::vector<Glyph>> rows;
  int widest = 0;
  for (const std::string& line : lines) {
    rows.push_back(glyphs_of(line));
    widest = std::max(widest, dots_of(rows.back()));
  }
  NotePicture note;
  const int n = static_cast<int>(rows.size());
  note.w = widest + 2 * kMargin;
  note.h = n * kGlyphHeight + std::max(0, n - 1) * kLineGap + 2 * kMargin;
  note.argb.assign(static_cast<std::size_t>(note.w) * note.h, kBox);
  for (int line = 0; line < n; ++line) {
    const int top = kMargin + line * (kGlyphHeight + kLineGap);
    int x = kMargin + (widest - dots_of(rows[line])) / 2;
    for (const Glyph& g : rows[line]) {
      for (int row = 0; row < kGlyphHeight; ++row) {
        for (int dot = 0; dot < 8 * g.bytes; ++dot) {
          const std::uint8_t bits = g.rows[row * g.bytes + dot / 8];
          if (!(bits & (0x80 >> (dot % 8)))) continue;
          note.argb[static_cast<std::size_t>(top + row) * note.w + x + dot] =
              0xFF000000u | kNoteInk;
        }
      }
      x += 8 * g.bytes;
    }
  }
  return note;
}

int note_line_at(int y) {
  if (y < kMargin) return -1;
  const int line = (y - kMargin) / (kGlyphHeight + kLineGap);
  return (y - kMargin) % (kGlyphHeight + kLineGap) < kGlyphHeight ? line : -1;
}

NotePicture pause_note() { return note_picture({tr("paused \xE2\x80\x94 click to resume")}); }

NotePicture watching_pause_note() {
  return note_picture({tr("paused \xE2\x80\x94 Space to resume, Esc to leave")});
}

NotePicture shelf_card(const std::vector<std::string>& rows, std::size_t chosen,
                       std::size_t unreadable) {
  std::vector<std::string> lines = {tr("Your replays"), ""};
  // Padded to one width, so that the rows stand in one column however the box centres them.
  std::size_t widest = 0;
  for (const std::string& row : rows) widest = std::max(widest, row.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string row = rows[i] + std::string(widest - rows[i].size(), ' ');
    lines.push_back((i == chosen ? "> " : "  ") + row);
  }
  if (rows.empty()) lines.push_back(tr("No replays kept yet: each game you play is kept."));
  if (unreadable) {
    lines.push_back("");
    lines.push_back(unreadable == 1
                        ? tr("1 file there cannot be read (pemi2 --replays names it)")
                        : tr("%1 files there cannot be read (pemi2 --replays names them)",
                             {std::to_string(unreadable)}));
  }
  lines.push_back("");
  lines.push_back(rows.empty()
                      ? tr("Esc: back")
                      : tr("Up, Down and Enter, or a click: watch \xE2\x80\x94 Esc: back"));
  return note_picture(lines);
}

NotePicture watching_band(const std::string& band) {
  return note_picture(
      {band, tr("Space: pause \xE2\x80\x94 F held: faster \xE2\x80\x94 Esc or the right button: "
                "leave")});
}

NotePicture watched_end_card(const std::string& band) {
  return note_picture(
      {band, "",
       tr("Enter or a click: play yourself \xE2\x80\x94 Esc or the right button: leave")});
}

NotePicture start_card() {
  const NotePicture box =
      note_picture({"PEMIROKU 2 -Sink or Swim-", "",
                    tr("Steer the disc with the mouse; dodge the balls and the border."),
                    tr("Esc releases the mouse, Alt+Enter is fullscreen."), "",
                    tr("Click to start \xE2\x80\x94 L: your replays")});
  // Placed in the middle like every note, yet below the disc, which waits there: the upper
  // half of the card's picture is clear.
  constexpr int kBelowDisc = 16;  // dots between the middle and the box, past the disc's radius
  NotePicture card;
  card.w = box.w;
  card.h = 2 * (kBelowDisc + box.h);
  card.argb.assign(static_cast<std::size_t>(card.w) * card.h, 0);
  std::copy(box.argb.begin(), box.argb.end(),
            card.argb.end() - static_cast<std::ptrdiff_t>(box.argb.size()));
  return card;
}

NotePicture run_choice_card() {
  return note_picture({"PEMIROKU 2 -Sink or Swim-", "", tr("Click (or F): free play"),
                       tr("R: a ranked run, its games sent to the score server"),
                       tr("D: today's run, the same for every player")});
}

NotePicture host_note(const std::vector<std::string>& lines) {
  std::vector<std::string> fitted;
  for (const std::string& text : lines) {
    // Cells, not bytes: a character JIS has takes two, as its glyph does.
    const std::vector<Glyph> glyphs = glyphs_of(text);
    constexpr int kMost = (pc98::VideoMemory::kWidth - 2 * kMargin) / 8;
    std::vector<std::size_t> starts;  // of each glyph's character
    for (std::size_t at = 0; at < text.size();) {
      starts.push_back(at);
      next_scalar(text, at);
    }
    int cells = 0;
    std::size_t kept = glyphs.size();  // the glyphs from the end that fit beside "..."
    while (kept > 0 && cells + glyphs[kept - 1].bytes <= kMost - 3) cells += glyphs[--kept].bytes;
    fitted.push_back(dots_of(glyphs) <= 8 * kMost ? text : "..." + text.substr(starts[kept]));
  }
  return note_picture(fitted);
}

NotePicture stack_notes(const NotePicture& first, const NotePicture& second) {
  NotePicture both;
  both.w = std::max(first.w, second.w);
  both.h = first.h + kLineGap + second.h;
  both.argb.assign(static_cast<std::size_t>(both.w) * both.h, 0);
  int top = 0;
  for (const NotePicture* note : {&first, &second}) {
    const int left = (both.w - note->w) / 2;
    for (int y = 0; y < note->h; ++y) {
      const auto from = note->argb.begin() + static_cast<std::ptrdiff_t>(y) * note->w;
      std::copy(from, from + note->w,
                both.argb.begin() + static_cast<std::ptrdiff_t>(top + y) * both.w + left);
    }
    top += note->h + kLineGap;
  }
  return both;
}

void put_note_in_band(const NotePicture& note, NoteBand band, std::uint32_t* picture) {
  const int top = std::max(0, note_top(band, note.h));
  const int w = std::min(note.w, pc98::VideoMemory::kWidth);
  const int left = (pc98::VideoMemory::kWidth - w) / 2;
  for (int y = 0; y < note.h && top + y < pc98::VideoMemory::kHeight; ++y) {
    std::uint32_t* row = picture + static_cast<std::ptrdiff_t>(top + y) * pc98::VideoMemory::kWidth;
    const std::uint32_t* from = note.argb.data() + static_cast<std::ptrdiff_t>(y) * note.w;
    for (int x = 0; x < w; ++x) {
      const std::uint32_t over = from[x], a = over >> 24, under = row[left + x];
      std::uint32_t out = under & 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t u = (under >> shift) & 0xFF, o = (over >> shift) & 0xFF;
        out |= ((o * a + u * (255 - a) + 127) / 255) << shift;
      }
      row[left + x] = out;
    }
  }
}

NotePlace place_note(const Placement& picture, int note_w, int note_h,
                     std::optional<NoteBand> band) {
  NotePlace place;
  place.times = std::max(1, picture.w / pc98::VideoMemory::kWidth);
  while (place.times > 1 && note_w * place.times > picture.w) --place.times;
  place.x = picture.x + (picture.w - note_w * place.times) / 2;
  const int tall = note_h * place.times;
  if (!band) {
    place.y = picture.y + (picture.h - tall) / 2;
    return place;
  }
  // The band's edge at the picture's own scale, which at 4:3 or between whole sizes is not
  // the note's: the note grows from the edge into its band.
  const int edge = picture.y + note_edge(*band) * picture.h / pc98::VideoMemory::kHeight;
  place.y = *band == NoteBand::kTop ? edge : edge - tall;
  return place;
}

}  // namespace host
