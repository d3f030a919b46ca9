/*
 * Gathers mouse motion in 64-bit totals and hands it out in signed 8-bit portions, so each read
 * leaves the excess pending.
 */
#include "machine/mouse.h"

#include <algorithm>
#include <limits>

namespace pc98 {
namespace {

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  // Compares against the limit minus b, since a + b itself could overflow.
  if (b > 0 && a > kMax - b) return kMax;
  if (b < 0 && a < kMin - b) return kMin;
  return a + b;
}

int take_counter(std::int64_t& pending) {
  // With 300 pending, successive reads take 127, 127 and 46.
  const std::int64_t taken = std::clamp<std::int64_t>(pending, -128, 127);
  pending -= taken;
  return static_cast<int>(taken);
}

}  // namespace

void Mouse::move(std::int64_t dx, std::int64_t dy) {
  pending_x_ = saturating_add(pending_x_, dx);
  pending_y_ = saturating_add(pending_y_, dy);
}

Mouse::Reading Mouse::read() {
  Reading reading;
  reading.dx = take_counter(pending_x_);
  reading.dy = take_counter(pending_y_);
  reading.buttons = buttons_;
  return reading;
}

}  // namespace pc98
