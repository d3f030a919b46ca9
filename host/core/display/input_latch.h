// The mouse as a front end gathers it between two polls: motion summed in counts, the
// buttons as they are now, and a button pressed since the last poll kept down for that poll
// even when it is already let go, so that a click or a tap shorter than a frame still counts
// (a bus mouse that is only polled would miss it).
#pragma once

#include <cstdint>

#include "run/input_script.h"

namespace host {

class InputLatch {
 public:
  void move(std::int64_t dx, std::int64_t dy) {
    dx_ += dx;
    dy_ += dy;
  }
  void press(std::uint8_t bits) {
    held_ |= bits;
    pressed_ |= bits;
  }
  void release(std::uint8_t bits) { held_ &= static_cast<std::uint8_t>(~bits); }
  // The hand let go (the capture lost): no button stays held, no motion is left for later.
  void let_go() {
    held_ = pressed_ = 0;
    dx_ = dy_ = 0;
  }
  // What the hand did before now is not the game's: the motion and the presses go, the
  // buttons still down stay down.
  void discard() {
    pressed_ = 0;
    dx_ = dy_ = 0;
  }
  // Adds the motion since the last call to `input` and sets its buttons; the latch starts
  // over.
  void take(MouseEvent& input);

 private:
  std::int64_t dx_ = 0, dy_ = 0;
  std::uint8_t held_ = 0;
  std::uint8_t pressed_ = 0;  // pressed since the last poll
};

}  // namespace host
