// The note the window shows over the dimmed picture while the mouse is released, drawn by
// the host with the machine's own font: "paused — click to resume", light text on a dark
// box. Pure pixels, so that the presenter only has to put them on the screen.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

// The note's light colour: never one of the dimmed picture's, so that it can be found.
inline constexpr std::uint32_t kNoteInk = 0xE8E8E8;

struct NotePicture {
  int w = 0, h = 0;
  std::vector<std::uint32_t> argb;  // 0xAARRGGBB, row by row
};

NotePicture pause_note();

}  // namespace host
