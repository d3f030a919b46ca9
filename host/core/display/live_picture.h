// The picture a real-time display shows: composed at each blank (again only when something
// on the screen changed) and handed to the screen once for each new picture. A picture the
// display left out (behind the clock, paused) is still owed until it is taken.
//
// What take hands over is the composer's own memory, not a copy: it stays as it is until the
// next picture is taken, and the picture taken before it stays until the next compose, so a
// screen may compare the two to find the rows that changed.
#pragma once

#include <cstdint>

#include "picture/picture_composer.h"

namespace pc98 {
class Machine;
}

namespace host {

class LivePicture {
 public:
  explicit LivePicture(pc98::PixelLayout layout = pc98::PixelLayout::kRgb24) : composer_(layout) {}
  // Brings the picture up to the blank the machine's clock has reached.
  void compose(const pc98::Machine& machine);
  // The newest picture (in the layout asked for) if the screen has not had it yet, else
  // null; either way nothing is owed afterwards.
  const std::uint8_t* take();

 private:
  pc98::PictureComposer composer_;
  bool owed_ = false;
};

}  // namespace host
