// The note the window shows over the dimmed picture while the mouse is released, drawn by
// the host with the machine's own font: "paused — click to resume", light text on a dark
// box. Pure pixels, so that the presenter only has to put them on the screen.
#pragma once

#include <cstdint>
#include <vector>

#include "screen_geometry.h"

namespace host {

// The note's light colour: never one of the dimmed picture's, so that it can be found.
inline constexpr std::uint32_t kNoteInk = 0xE8E8E8;

struct NotePicture {
  int w = 0, h = 0;
  std::vector<std::uint32_t> argb;  // 0xAARRGGBB, row by row
};

NotePicture pause_note();

// Where a note of `note_w` x `note_h` goes over the picture's place: in the middle, as many
// times the font's size as the picture is of its own (at least once, and no wider than the
// place while more than once), so that it reads alike at every size.
struct NotePlace {
  int x = 0, y = 0, times = 1;
};
NotePlace place_note(const Placement& picture, int note_w, int note_h);

}  // namespace host
