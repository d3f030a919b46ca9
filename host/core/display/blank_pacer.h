// Real-time vertical blanks on a host's monotonic clock: each blank due a whole multiple of
// the machine's refresh period after a starting point (the fraction of a tick each period
// leaves carried to the next, so that the long-run rate is exact), a picture left out while
// the host is a whole period behind, and a fresh start after a stall or a pause rather than
// a rush to catch up.
#pragma once

#include <cstdint>

#include "machine/vblank_clock.h"

namespace host {

// One refresh lasts 848 dots x 440 lines at 400/19 MHz: 848 x 440 x 19 / 400,000,000 s.
inline constexpr std::uint64_t kRefreshPeriodNumerator =
    std::uint64_t{pc98::kDotsPerLine} * pc98::kLinesPerFrame * 19;
inline constexpr std::uint64_t kRefreshPeriodDenominator = 400'000'000;
static_assert(kRefreshPeriodNumerator == 7'089'280);
static_assert(static_cast<double>(kRefreshPeriodNumerator) / kRefreshPeriodDenominator >
                  0.999999 / pc98::kRefreshHz &&
              static_cast<double>(kRefreshPeriodNumerator) / kRefreshPeriodDenominator <
                  1.000001 / pc98::kRefreshHz);

class BlankPacer {
 public:
  // Late by this much, the blanks start afresh (the window dragged, the machine asleep).
  static constexpr double kStallSeconds = 0.25;

  // Ticks of the host clock a second; up to 2.6e12 keeps the arithmetic within 64 bits.
  explicit BlankPacer(std::uint64_t ticks_per_second);

  // The blank just reached counts as due at `now`, the next one a period later.
  void restart(std::uint64_t now);
  // Whether `now` is a whole period past the blank last scheduled: the picture of this blank
  // is then left out so that the game keeps its speed.
  bool behind(std::uint64_t now) const;
  // Schedules the next blank and returns when it is due, or `now` after a stall.
  std::uint64_t next(std::uint64_t now);
  std::uint64_t ticks_per_second() const { return ticks_per_second_; }

 private:
  std::uint64_t ticks_per_second_;
  std::uint64_t whole_ticks_;  // of one period
  std::uint64_t fraction_;     // of one period, in 1 / kRefreshPeriodDenominator of a tick
  std::uint64_t stall_;
  std::uint64_t next_due_ = 0;
  std::uint64_t carried_ = 0;  // the fractions not yet made into a whole tick
};

}  // namespace host
