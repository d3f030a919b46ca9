// Real-time vertical blanks from the host's absolute clock at the machine's refresh rate,
// whatever the monitor does. The wait sleeps and wakes for the window's events as they
// come, so an idle window costs next to nothing.
#pragma once

#include <SDL.h>

#include <functional>

#include "blank_pacer.h"

namespace host {

class RealTimeBlanks {
 public:
  RealTimeBlanks();
  // Returns when the next blank is due, passing every event that arrives meanwhile to
  // `on_event`, and schedules the one after it.
  void wait(const std::function<void(const SDL_Event&)>& on_event);
  // Whether the host has fallen a whole period behind (a slow display): the picture of
  // this blank is then left out so that the game keeps its speed.
  bool behind() const;
  // After a pause or a stall the blanks start afresh from now, with no rush to catch up.
  void restart();

 private:
  static std::uint64_t now() { return SDL_GetPerformanceCounter(); }
  BlankPacer pacer_;
};

}  // namespace host
