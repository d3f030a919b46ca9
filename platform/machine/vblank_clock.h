// The vertical-blank clock of the 640 x 400 display.
//
// The refresh rate follows from the display timing of the 400-line mode: a dot clock of
// 400/19 MHz (21.0526 MHz), 848 dots a line (106 character clocks: 80 shown, 26 of sync and
// porches) and 440 lines a frame (400 shown, 7 front porch, 8 sync, 25 back porch).
#pragma once

#include <cstdint>

namespace pc98 {

inline constexpr double kDotClockHz = 400.0e6 / 19.0;
inline constexpr int kDotsPerLine = 106 * 8;
inline constexpr int kLinesPerFrame = 400 + 7 + 8 + 25;
inline constexpr double kLineRateHz = kDotClockHz / kDotsPerLine;
inline constexpr double kRefreshHz = kLineRateHz / kLinesPerFrame;

static_assert(kDotsPerLine == 848 && kLinesPerFrame == 440);
static_assert(kLineRateHz > 24825.0 && kLineRateHz < 24827.0);
static_assert(kRefreshHz > 56.423 && kRefreshHz < 56.424);

// Counts vertical blanks from 0 at power-on. The machine moves it on; who waits for it
// (a real-time host or a stepped one) decides how long a blank takes to come.
class VblankClock {
 public:
  void power() { vblank_ = 0; }
  std::uint64_t vblank() const { return vblank_; }
  void advance() { ++vblank_; }
  // Seconds of emulated time since power-on.
  double seconds() const { return static_cast<double>(vblank_) / kRefreshHz; }

 private:
  std::uint64_t vblank_ = 0;
};

}  // namespace pc98
