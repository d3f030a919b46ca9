/*
 * Steps a BlankSchedule one blank per next() call and starts it over at `now` once the caller is
 * too late.
 */
#include "blank_pacer.h"

namespace host {

BlankPacer::BlankPacer(std::uint64_t ticks_per_second)
    : schedule_(ticks_per_second), stall_(schedule_.ticks(kStallSeconds)) {}

void BlankPacer::restart(std::uint64_t now) { schedule_.restart(now); }

bool BlankPacer::behind(std::uint64_t now) const {
  return now > schedule_.next_due() + schedule_.whole_period();
}

std::uint64_t BlankPacer::next(std::uint64_t now) {
  schedule_.advance();
  // Tested after the advance, so lateness counts from the new blank.
  if (now > schedule_.next_due() + stall_) {
    restart(now);
    return now;
  }
  return schedule_.next_due();
}

}  // namespace host
