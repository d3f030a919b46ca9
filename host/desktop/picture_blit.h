// The picture put straight into a window's own pixels, for a display without a fast renderer
// (software GL costs several milliseconds a picture where this costs one): letter-boxed,
// each output pixel the picture pixel under it (nearest-neighbour, so whole scales are exact
// and other sizes stay sharp), and, paused, dimmed with the note over it. Pure arithmetic on
// 32-bit 0xXXRRGGBB pixels.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "pause_note.h"
#include "screen_geometry.h"

namespace host {

class PictureBlit {
 public:
  // `picture`: 640 x 400 words. `out`: rows of `pitch` bytes, `out_w` x `out_h` pixels.
  void draw(const std::uint32_t* picture, std::uint8_t* out, int pitch, int out_w, int out_h,
            const Placement& place, bool dimmed);
  // The note drawn over the dimmed picture from now on; the pause note until set.
  void set_note(NotePicture note) { note_ = std::move(note); }

 private:
  void draw_note(std::uint8_t* out, int pitch, const Placement& place);

  std::vector<int> columns_;  // the picture column under each output column of the place
  int columns_for_ = -1;      // the place's width they were made for
  NotePicture note_;
};

}  // namespace host
