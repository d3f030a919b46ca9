// The picture a real-time display shows: composed at each blank (again only when something
// on the screen changed) and handed to the screen once for each new picture. A picture the
// display left out (behind the clock, paused) is still owed until it is taken.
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
