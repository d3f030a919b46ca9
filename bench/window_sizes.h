// The window sizes the window benchmarks measure: whole scales 1 and 2, and a window filling
// a 1920 x 1080 screen (a size that is no whole multiple of the picture), as fullscreen has it:
// a private X server has no window manager to make a window fullscreen, so it is resized.
#pragma once

#include <string>
#include <vector>

#include "support/x_display.h"

namespace bench_window {

struct Size {
  std::string name;
  int screen_w, screen_h;         // the private X server's screen
  std::vector<std::string> args;  // pemi2's
  int step;                       // desktop pixels for ten picture pixels of the disc's motion
  bool fill_screen;               // the window resized to the whole screen
};

inline const std::vector<Size>& sizes() {
  static const std::vector<Size> all = {{"1x", 1280, 1024, {"--scale=1"}, 10, false},
                                        {"2x", 1280, 1024, {"--scale=2"}, 20, false},
                                        {"1920x1080", 1920, 1080, {"--scale=1"}, 27, true}};
  return all;
}

// Resizes the run's window to the whole screen if the size asks for it.
inline void fill_screen(const Size& size, const xtest::VirtualDisplay& display,
                        xtest::WindowRun& run) {
  if (!size.fill_screen) return;
  display.run({"xdotool", "windowmove", "--sync", run.window(), "0", "0", "windowsize", "--sync",
               run.window(), std::to_string(size.screen_w), std::to_string(size.screen_h)});
}

// The size called `name`, or null.
inline const Size* size_named(const std::string& name) {
  for (const Size& s : sizes())
    if (s.name == name) return &s;
  return nullptr;
}

}  // namespace bench_window
