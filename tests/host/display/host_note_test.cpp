// The host's notes drawn over the picture: what they say, and where they go, clear of the
// text screen's rows that matter and of the player's disc.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "display/note_band.h"
#include "display/screen_geometry.h"
#include "machine/machine.h"
#include "machine/ports.h"
#include "pause_note.h"
#include "picture/font.h"
#include "support/video_pixel.h"

namespace host {
namespace {

// Counts the ink of a note: the dots of its text.
long ink_of(const NotePicture& note) {
  long ink = 0;
  for (const std::uint32_t p : note.argb) ink += (p & 0xFFFFFF) == kNoteInk;
  return ink;
}

long dots_of(const std::string& ascii) {
  long dots = 0;
  for (const char c : ascii) {
    const std::uint8_t* rows = pc98::font::half_glyph(static_cast<std::uint8_t>(c));
    for (int row = 0; row < 16; ++row) {
      for (int bit = 0; bit < 8; ++bit) dots += (rows[row] >> bit) & 1;
    }
  }
  return dots;
}

// What comes from the file system (a folder's name) may hold control bytes and any UTF-8:
// each character is one glyph, a control or a character the machine's font lacks a "?", and
// a name too long for the picture keeps its end. Japanese is drawn in the font's full-width
// glyphs, as the game's own text is.
TEST(HostNote, EachCharacterIsOneGlyphAndALongNameKeepsItsEnd) {
  struct Case {
    std::string text;
    std::string shown;  // as ASCII
  };
  const std::string long_name = "saved /home/" + std::string(100, 'x') + "/pemi2-1.png";
  const Case cases[] = {
      {"saved a.png", "saved a.png"},
      {"\x1b]0;owned\x07", "?]0;owned?"},
      {"caf\xc3\xa9 \xf0\x9f\x98\x80", "caf? ?"},
      {long_name, "..." + long_name.substr(long_name.size() - 75)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    const NotePicture note = host_note({c.text});
    EXPECT_EQ(note.w, static_cast<int>(c.shown.size()) * 8 + 16);
    EXPECT_LE(note.w, 640);
    EXPECT_EQ(ink_of(note), dots_of(c.shown));
  }
  // "あ" (JIS 2422) and "。" (2123) beside "a": two full-width cells and a half-width one.
  const NotePicture japanese =
      host_note({"\xe3\x81\x82"
                 "a"
                 "\xe3\x80\x82"});
  EXPECT_EQ(japanese.w, 16 + 8 + 16 + 16);
  long full_dots = 0;
  for (const int jis : {0x2422, 0x2123}) {
    const std::uint8_t* rows = pc98::font::full_glyph(static_cast<std::uint16_t>(jis));
    for (int i = 0; i < 32; ++i) {
      for (int bit = 0; bit < 8; ++bit) full_dots += (rows[i] >> bit) & 1;
    }
  }
  EXPECT_EQ(ink_of(japanese), full_dots + dots_of("a"));
}

// A play page on the machine, drawn around the charger: the field's border (colour 5) and
// filled discs of the colour given, on the page shown or the one behind it.
class PageFixture {
 public:
  PageFixture() {
    machine.out(PORT_GDC_COMMAND, 0x0D);  // graphics on
    for (int x = 0; x < 640; ++x) dot(x, 0, 5), dot(x, 399, 5);
    for (int y = 0; y < 400; ++y) dot(0, y, 5), dot(639, y, 5);
  }
  void disc(int cx, int cy, int colour, int radius = 7, bool shown = true) {
    for (int y = cy - radius; y <= cy + radius; ++y) {
      for (int x = cx - radius; x <= cx + radius; ++x) {
        const bool inside = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
        if (inside && x >= 0 && x < 640 && y >= 0 && y < 400) dot(x, y, colour, shown);
      }
    }
  }
  void dot(int x, int y, int colour, bool shown = true) {
    const int page = shown ? machine.video.display_page() : 1 - machine.video.display_page();
    const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
    for (int plane = 0; plane < pc98::VideoMemory::kPlanes; ++plane) {
      std::uint8_t& byte = pc98::VideoMemoryProbe::writable_plane(
          machine.video, page,
          plane)[static_cast<std::size_t>(y) * pc98::VideoMemory::kRowBytes + x / 8];
      byte = static_cast<std::uint8_t>((colour >> plane) & 1 ? byte | bit : byte & ~bit);
    }
  }
  pc98::Machine machine;
};

// Where the disc can be when a note is placed, and the band that keeps clear of it: the top
// unless the disc reaches into the top band. Only the shown page's colour 6 is the disc: white
// and yellow-with-intensity share its red and green planes, and the page behind is not seen.
struct BandCase {
  const char* name;
  std::function<void(PageFixture&)> draw;
  NoteBand band;
  int disc_top = -1, disc_bottom = -1;  // the disc's rows (colour 6), if any
};

const BandCase kBandCases[] = {
    {"no disc (the field alone)", [](PageFixture&) {}, NoteBand::kTop},
    {"the disc waiting in the middle", [](PageFixture& f) { f.disc(320, 200, 6, 8); },
     NoteBand::kTop, 192, 208},
    {"the disc near the top", [](PageFixture& f) { f.disc(200, 40, 6); }, NoteBand::kBottom, 33,
     47},
    {"the disc's first row the band's first", [](PageFixture& f) { f.disc(600, 23, 6); },
     NoteBand::kBottom, 16, 30},
    {"the disc within text row 0", [](PageFixture& f) { f.disc(600, 8, 6); }, NoteBand::kTop, 1,
     15},
    {"the disc's last row the band's last", [](PageFixture& f) { f.disc(320, 120, 6); },
     NoteBand::kBottom, 113, 127},
    {"the disc just below the band", [](PageFixture& f) { f.disc(320, 135, 6); }, NoteBand::kTop,
     128, 142},
    {"the disc near the bottom", [](PageFixture& f) { f.disc(100, 380, 6); }, NoteBand::kTop, 373,
     387},
    {"the results, the disc in the top border", [](PageFixture& f) { f.disc(320, 12, 6); },
     NoteBand::kBottom, 5, 19},
    {"the results, the disc in the left border", [](PageFixture& f) { f.disc(2, 300, 6); },
     NoteBand::kTop, 293, 307},
    {"white and bright yellow near the top, no disc",
     [](PageFixture& f) {
       f.disc(100, 40, 7);
       f.disc(300, 60, 14);
     },
     NoteBand::kTop},
    {"the disc near the top on the page behind",
     [](PageFixture& f) { f.disc(320, 40, 6, 7, /*shown=*/false); }, NoteBand::kTop},
    {"graphics off",
     [](PageFixture& f) {
       f.disc(320, 40, 6);
       f.machine.out(PORT_GDC_COMMAND, 0x0C);
     },
     NoteBand::kTop},
};

TEST(NoteBand, TheTopBandUnlessTheDiscReachesIntoIt) {
  for (const BandCase& c : kBandCases) {
    SCOPED_TRACE(c.name);
    PageFixture page;
    c.draw(page);
    const std::uint64_t generation = page.machine.video.generation(0);
    EXPECT_EQ(note_band(page.machine), c.band);
    EXPECT_EQ(page.machine.video.generation(0), generation) << "the machine only read";
  }
}

// Rows no note may cover, in the picture's dots: text rows 0, 8 to 12 (the results) and 23
// (the game's messages), and the disc's.
void expect_clear(int top, int bottom, const BandCase& c) {
  struct Rows {
    const char* what;
    int top, bottom;  // [top, bottom)
  };
  const Rows kept[] = {{"text row 0", 0, 16},
                       {"the results", 8 * 16, 13 * 16},
                       {"text row 23", 23 * 16, 24 * 16},
                       {"the disc", c.disc_top, c.disc_bottom + 1}};
  for (const Rows& rows : kept) {
    EXPECT_TRUE(bottom <= rows.top || top >= rows.bottom)
        << "the note's rows " << top << " to " << bottom - 1 << " cover " << rows.what;
  }
}

// The notes the window puts into its copy of the picture, tallest as several are told at
// once, and the pause note with a short note under it: in the band chosen, whole, in the
// middle across, clear of the rows kept; the picture outside the box as it was.
TEST(HostNote, ItGoesOverThePictureInTheBandClearOfTheTextAndTheDisc) {
  const NotePicture notes[] = {
      host_note({"playing in /home/player/.local/share/pemi2"}),
      host_note({"saved ~/Pictures/pemi2-1.png", "saved ~/Pictures/pemi2-2.png",
                 "saved ~/Pictures/pemi2-3.png"}),
      stack_notes(pause_note(), host_note({"saved ~/Pictures/pemi2-1.png"})),
  };
  for (const BandCase& c : kBandCases) {
    for (const NotePicture& note : notes) {
      SCOPED_TRACE(std::string(c.name) + ", a note " + std::to_string(note.h) + " high");
      PageFixture page;
      c.draw(page);
      std::vector<std::uint32_t> picture(640 * 400, 0xFF123456u);
      put_note_in_band(note, note_band(page.machine), picture.data());
      int top = 400, bottom = -1, left = 640, right = -1;
      for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 640; ++x) {
          if (picture[static_cast<std::size_t>(y) * 640 + x] == 0xFF123456u) continue;
          top = std::min(top, y);
          bottom = std::max(bottom, y);
          left = std::min(left, x);
          right = std::max(right, x);
        }
      }
      const DotRows band = band_rows(c.band);
      EXPECT_GE(top, band.top);
      EXPECT_LT(bottom, band.bottom);
      expect_clear(top, bottom + 1, c);
      EXPECT_EQ(bottom - top + 1, note.h);
      EXPECT_NEAR((left + right) / 2.0, 319.5, 1.0);
    }
  }
}

// The pause note, alone or with a short note, where the window draws it at each size it
// draws the picture (16:10 and 4:3, whole and between): in the band's rows of the picture as
// shown, as many times the font's size as the picture is of its own.
TEST(PauseNote, ThePlaceIsInTheBandAtEverySize) {
  const Placement sizes[] = {
      fit_picture(640, 400),       fit_picture(1280, 800),       fit_picture(1000, 700),
      fit_picture(1920, 1080),     fit_picture(640, 480, 480),   fit_picture(1280, 960, 480),
      fit_picture(1000, 700, 480), fit_picture(1920, 1080, 480), fit_picture(1279, 959, 480),
  };
  const NotePicture notes[] = {pause_note(),
                               stack_notes(pause_note(), host_note({"saved a", "saved b"}))};
  for (const Placement& picture : sizes) {
    for (const NotePicture& note : notes) {
      for (const NoteBand band : {NoteBand::kTop, NoteBand::kBottom}) {
        SCOPED_TRACE(std::to_string(picture.w) + " x " + std::to_string(picture.h) + ", " +
                     std::to_string(note.h) + " high, " +
                     (band == NoteBand::kTop ? "top" : "bottom"));
        const NotePlace place = place_note(picture, note.w, note.h, band);
        EXPECT_EQ(place.times, std::max(1, picture.w / 640));
        EXPECT_EQ(place.x, picture.x + (picture.w - note.w * place.times) / 2);
        // Back in the picture's dots.
        const double dots = 400.0 / picture.h;
        const double top = (place.y - picture.y) * dots;
        const double bottom = (place.y + note.h * place.times - picture.y) * dots;
        const DotRows rows = band_rows(band);
        EXPECT_GE(top, rows.top);
        EXPECT_LE(bottom, rows.bottom);
        EXPECT_NEAR(band == NoteBand::kTop ? top : bottom, note_edge(band), 1.0);
      }
    }
  }
}

}  // namespace
}  // namespace host
