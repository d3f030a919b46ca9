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
// The game has saved `path` whole: the page carries it to lasting storage, and returns once
// it is kept there (true) or storage has refused it (false, and the page says so).
bool page_store_file(const char* path);
// Watching a replay: whether the player holds F, which doubles the speed.
bool page_speed_held();
// Milliseconds on the page's monotonic clock.
double page_now_ms();

}  // namespace web
