// What the web host asks of the page around it (page.js): the canvas, the mouse it has
// captured, lasting storage for the game's files.
#pragma once

#include <cstdint>

namespace web {

// Draws a picture of `width` x `height` RGBA pixels on the canvas.
void page_show_picture(const std::uint8_t* rgba, int width, int height);
// Whether the page holds the mouse (pointer lock); released, the machine stands still.
bool page_captured();
// The page's word to the player: "running", "paused" while the mouse is released.
void page_set_state(const char* state);
// The game has saved a file: the page carries its files to lasting storage.
void page_files_changed();
// Milliseconds on the page's monotonic clock.
double page_now_ms();

}  // namespace web
