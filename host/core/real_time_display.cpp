#include "real_time_display.h"

#include <cstdlib>
#include <cstring>

#include "machine/machine.h"

namespace host {
namespace {

bool unpaced_title_asked() {
  const char* asked = std::getenv("PEMI2_UNPACED_TITLE");
  return asked && std::strcmp(asked, "1") == 0;
}

}  // namespace

RealTimeDisplay::RealTimeDisplay(std::uint64_t ticks_per_second, pc98::PixelLayout layout)
    : picture_(layout), pacer_(ticks_per_second), unpaced_title_(unpaced_title_asked()) {}

bool RealTimeDisplay::refresh(const pc98::Machine& machine, MouseEvent& input) {
  // The page the game has just flipped to goes out at once, not after the wait: it is what
  // the monitor shows from this blank on, and the wait is the game's time to come.
  picture_.compose(machine);
  const bool skipped = fast_ || (double_speed() && machine.clock.vblank() % 2 == 1);
  const bool paced = !skipped && (!unpaced_title_ || machine.mouse_polled());
  if (captured() && !(paced && pacer_.behind(now()))) show_new_picture();
  if (paced) {
    if (!wait_until(pacer_.next(now()))) return false;
  } else {
    restart_pacing();
    if (!take_events()) return false;
  }
  if (!captured()) {
    // Released: the machine stands still until the mouse is captured again, and what the
    // hand did meanwhile is not the game's. The picture of the blank it stands at is shown
    // even when the pacer left it out.
    show_new_picture();
    if (!wait_for_capture()) return false;
    latch_.discard();
    restart_pacing();
  }
  if (!take_events()) return false;
  latch_.take(input);
  return true;
}

void RealTimeDisplay::show_last(const pc98::Machine& machine) {
  picture_.compose(machine);
  show_new_picture();
}

void RealTimeDisplay::show_new_picture() {
  if (const std::uint8_t* pixels = picture_.take()) show(pixels);
}

}  // namespace host
