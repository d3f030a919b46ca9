// The window sizes the window benchmarks measure: whole scales 1 and 2, and fullscreen on a
// 1920 x 1080 screen (a size that is no whole multiple of the picture).
#pragma once

#include <string>
#include <vector>

namespace bench_window {

struct Size {
  std::string name;
  int screen_w, screen_h;         // the private X server's screen
  std::vector<std::string> args;  // pemi2's
  int step;                       // desktop pixels for ten picture pixels of the disc's motion
};

inline const std::vector<Size>& sizes() {
  static const std::vector<Size> all = {{"1x", 1280, 1024, {"--scale=1"}, 10},
                                        {"2x", 1280, 1024, {"--scale=2"}, 20},
                                        {"1920x1080", 1920, 1080, {"--fullscreen"}, 27}};
  return all;
}

// The size called `name`, or null.
inline const Size* size_named(const std::string& name) {
  for (const Size& s : sizes())
    if (s.name == name) return &s;
  return nullptr;
}

}  // namespace bench_window
