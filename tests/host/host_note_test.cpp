// The host's notes drawn over the picture: what they say and where they go.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pause_note.h"
#include "picture/font.h"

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
// each character is one glyph, a control or a character the font lacks a "?", and a name
// too long for the picture keeps its end.
TEST(HostNote, EachCharacterIsOneGlyphAndALongNameKeepsItsEnd) {
  struct Case {
    std::string text;
    std::string shown;  // as ASCII
  };
  const std::string long_name = "saved /home/" + std::string(100, 'x') + "/pemi2-1.png";
  const Case cases[] = {
      {"saved a.png", "saved a.png"},
      {"\x1b]0;owned\x07", "?]0;owned?"},
      {"caf\xc3\xa9 \xe3\x81\x82", "caf? ?"},
      {long_name, "..." + long_name.substr(long_name.size() - 75)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    const NotePicture note = host_note({c.text});
    EXPECT_EQ(note.w, static_cast<int>(c.shown.size()) * 8 + 16);
    EXPECT_LE(note.w, 640);
    EXPECT_EQ(ink_of(note), dots_of(c.shown));
  }
}

// At the top, in the middle: clear of the text screen's first row, of the results (rows 8
// to 12) and of the disc where a game starts; the picture outside the note as it was.
TEST(HostNote, ItGoesOverThePictureNearTheTopClearOfTheResultsAndTheDisc) {
  const NotePicture note = host_note({"playing in /home/player/.local/share/pemi2"});
  std::vector<std::uint32_t> picture(640 * 400, 0xFF123456u);
  put_note_at_top(note, picture.data());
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
  EXPECT_GE(top, 16) << "below the first text row";
  EXPECT_LT(bottom, 8 * 16) << "above the results";
  EXPECT_LT(bottom, 200 - 8) << "above the disc at the start";
  EXPECT_EQ(bottom - top + 1, note.h);
  EXPECT_EQ(right - left + 1, note.w);
  EXPECT_NEAR((left + right) / 2.0, 319.5, 1.0);
}

}  // namespace
}  // namespace host
