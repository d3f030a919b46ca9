// A pixel of a graphic page as its colour index 0 to 15, read around the charger: how the
// tests look at what was drawn.
#pragma once

#include <cstddef>

#include "machine/video_memory.h"

namespace pc98_test {

inline int pixel(const pc98::VideoMemory& video, int page, int x, int y) {
  const std::size_t offset =
      static_cast<std::size_t>(y) * pc98::VideoMemory::kRowBytes + static_cast<std::size_t>(x / 8);
  const int bit = 7 - (x % 8);
  int colour = 0;
  for (int plane = 0; plane < pc98::VideoMemory::kPlanes; ++plane)
    colour |= ((video.plane_data(page, plane)[offset] >> bit) & 1) << plane;
  return colour;
}

}  // namespace pc98_test
