// When each vertical blank is due on the host's clock: whole multiples of the machine's
// refresh period from one starting point, in the clock's ticks, the fraction of a tick that
// each period leaves carried to the next so that the long-run rate is exact.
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

class BlankSchedule {
 public:
  // Ticks of the host clock a second; up to 2.6e12 keeps the arithmetic within 64 bits.
  explicit BlankSchedule(std::uint64_t ticks_per_second);

  // The next blank is due at `now`, and the ones after it a period apart.
  void restart(std::uint64_t now);
  std::uint64_t next_due() const { return next_due_; }
  // Moves on to the blank after the next one.
  void advance();
  // Ticks in `seconds`, for thresholds.
  std::uint64_t ticks(double seconds) const;
  std::uint64_t whole_period() const { return whole_ticks_; }

 private:
  std::uint64_t ticks_per_second_;
  std::uint64_t whole_ticks_;  // of one period
  std::uint64_t fraction_;     // of one period, in 1 / kRefreshPeriodDenominator of a tick
  std::uint64_t next_due_ = 0;
  std::uint64_t carried_ = 0;  // the fractions not yet made into a whole tick
};

}  // namespace host
