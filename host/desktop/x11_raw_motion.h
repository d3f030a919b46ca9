// The pointer's raw relative motion straight from the X server (XInput 2), on a connection
// of the window's own: SDL's relative mode drops a motion event that repeats the one before
// it within the same server millisecond, so a quick burst of identical moves loses counts.
// Here every event is added up, fractions carried, until it is taken.
#pragma once

#include <memory>

namespace host {

class RawMotion {
 public:
  // None when the display is not X or has no XInput 2.
  static std::unique_ptr<RawMotion> open();
  virtual ~RawMotion() = default;
  // The motion since the last call, in desktop pixels.
  virtual void take(long& dx, long& dy) = 0;
  // Forgets the motion so far (it happened while the mouse was not the game's).
  void discard() {
    long dx = 0, dy = 0;
    take(dx, dy);
  }
};

}  // namespace host
