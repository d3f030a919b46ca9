/*
 * Keeps one due time and the part of a tick still owed to it; the caller decides when to advance()
 * or restart().
 */
#include "blank_schedule.h"

namespace host {

BlankSchedule::BlankSchedule(std::uint64_t ticks_per_second)
    : ticks_per_second_(ticks_per_second),
      whole_ticks_(ticks_per_second * kRefreshPeriodNumerator / kRefreshPeriodDenominator),
      fraction_(ticks_per_second * kRefreshPeriodNumerator % kRefreshPeriodDenominator) {}

void BlankSchedule::restart(std::uint64_t now) {
  next_due_ = now;
  carried_ = 0;
}

// One subtraction is enough: carried_ and fraction_ are both below the denominator, so their sum
// is below twice it.
void BlankSchedule::advance() {
  next_due_ += whole_ticks_;
  carried_ += fraction_;
  if (carried_ >= kRefreshPeriodDenominator) {
    carried_ -= kRefreshPeriodDenominator;
    ++next_due_;
  }
}

std::uint64_t BlankSchedule::ticks(double seconds) const {
  return static_cast<std::uint64_t>(seconds * static_cast<double>(ticks_per_second_));
}

}  // namespace host
