// How the tests look at video memory around the charger: a pixel of a graphic page as its
// colour index 0 to 15, the registers the program cannot read back, and planes to set up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/video_memory.h"

namespace pc98 {

struct VideoMemoryProbe {
  static int draw_page(const VideoMemory& video) { return video.draw_page_; }
  static std::uint8_t grcg_tile(const VideoMemory& video, int plane) { return video.tile_[plane]; }
  // Writing around the charger (a test setting up a page): counts as a write to the page.
  static std::uint8_t* writable_plane(VideoMemory& video, int page, int plane) {
    ++video.generation_[page];
    return video.planes_[page][plane].data();
  }
};

}  // namespace pc98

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
