// Real-time vertical blanks on a host's monotonic clock: each blank due on the schedule, a
// picture left out while the host is a whole period behind, and a fresh start after a stall
// or a pause rather than a rush to catch up. The front end does the waiting its own way.
#pragma once

#include <cstdint>

#include "blank_schedule.h"

namespace host {

class BlankPacer {
 public:
  // Late by this much, the blanks start afresh (the window dragged, the machine asleep).
  static constexpr double kStallSeconds = 0.25;

  explicit BlankPacer(std::uint64_t ticks_per_second);

  // The blank just reached counts as due at `now`, the next one a period later.
  void restart(std::uint64_t now);
  // Whether `now` is a whole period past the blank last scheduled: the picture of this blank
  // is then left out so that the game keeps its speed.
  bool behind(std::uint64_t now) const;
  // Schedules the next blank and returns when it is due, or `now` after a stall.
  std::uint64_t next(std::uint64_t now);

 private:
  BlankSchedule schedule_;
  std::uint64_t stall_;
};

}  // namespace host
