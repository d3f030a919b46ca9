/*
 * Tracks whether a composed picture still awaits the screen.
 */
#include "display/live_picture.h"

#include "machine/machine.h"

namespace host {

void LivePicture::compose(const pc98::Machine& machine) {
  // Or-ed in, so an unchanged blank keeps an untaken picture owed.
  owed_ |= composer_.compose(machine, machine.clock.vblank());
}

const std::uint8_t* LivePicture::take() {
  if (!owed_) return nullptr;
  owed_ = false;
  composer_.hold();
  return composer_.pixels();
}

}  // namespace host
