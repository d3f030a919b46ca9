/*
 * Steps each due time from the previous one, not from the clock, so a blank served late does not
 * shift those after it.
 */
#include "display/blank_pacer.h"

namespace host {

BlankPacer::BlankPacer(std::uint64_t ticks_per_second)
    : ticks_per_second_(ticks_per_second),
      whole_ticks_(ticks_per_second * kRefreshPeriodNumerator / kRefreshPeriodDenominator),
      fraction_(ticks_per_second * kRefreshPeriodNumerator % kRefreshPeriodDenominator),
      stall_(static_cast<std::uint64_t>(kStallSeconds * static_cast<double>(ticks_per_second))) {}

void BlankPacer::restart(std::uint64_t now) {
  next_due_ = now;
  carried_ = 0;
}

bool BlankPacer::behind(std::uint64_t now) const { return now > next_due_ + whole_ticks_; }

std::uint64_t BlankPacer::next(std::uint64_t now) {
  next_due_ += whole_ticks_;
  carried_ += fraction_;
  // At 1,000,000 ticks a second a period is 17,723.2 ticks, so every fifth blank gains one tick.
  if (carried_ >= kRefreshPeriodDenominator) {
    carried_ -= kRefreshPeriodDenominator;
    ++next_due_;
  }
  if (now > next_due_ + stall_) {
    restart(now);
    return now;
  }
  return next_due_;
}

}  // namespace host
