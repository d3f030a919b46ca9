/*
 * Empties motion and presses into one event; held buttons stay.
 */
#include "display/input_latch.h"

namespace host {

void InputLatch::take(MouseEvent& input) {
  input.dx += dx_;
  input.dy += dy_;
  input.buttons = held_ | pressed_;
  dx_ = dy_ = 0;
  pressed_ = 0;
}

}  // namespace host
