// The window's size when it opens, from the run's settings and the desktop's usable area:
// pure arithmetic, so that the tests have it without a screen.
#pragma once

#include "run/settings_file.h"

namespace host {

struct WindowSize {
  int w = 0, h = 0;
  int asked_scale = 0;  // a --scale (or kept scale) that did not fit; 0 when it did
  int scale = 0;        // the whole multiple opened at; 0 for any other size
};

// Room for the title bar and the frame that a window manager adds.
inline constexpr int kFrameW = 32, kFrameH = 64;
// The share of the usable desktop a window takes when nothing names its size.
inline constexpr double kFirstShare = 0.9;

// A scale whose picture fits the usable area stands, else the largest that does; a kept size
// stands, cut to the area less the frame; with neither, the largest whole multiple of 2 or more
// that fits 90 % of the desktop, else the largest size of the picture's shape that does, never
// less than once while once fits.
WindowSize first_window_size(const Settings& run, int usable_w, int usable_h, int shown_height);

}  // namespace host
