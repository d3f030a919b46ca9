#include "machine/machine.h"

#include <ctime>
#include <limits>

#include "machine/ports.h"

namespace pc98 {

void Machine::power() {
  video.power();
  palette.power();
  text.power();
  console.reset();
  mouse.power();
  clock.power();
  graphics_on_ = false;
  polled_since_blank_ = false;
  mouse_polled_ = false;
  host_start_time_ = static_cast<long>(std::time(nullptr));
}

void Machine::out(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case PORT_GDC_COMMAND:
      if (value == 0x0D) graphics_on_ = true;
      if (value == 0x0C) graphics_on_ = false;
      break;
    case PORT_DISPLAY_PAGE:
      video.set_display_page(value);
      break;
    case PORT_DRAW_PAGE:
      video.set_draw_page(value);
      break;
    case PORT_PALETTE_INDEX:
      palette.select(value);
      break;
    case PORT_PALETTE_GREEN:
      palette.write_green(value);
      break;
    case PORT_PALETTE_RED:
      palette.write_red(value);
      break;
    case PORT_PALETTE_BLUE:
      palette.write_blue(value);
      break;
    case PORT_MODE_FLIPFLOP2:
      break;  // 16-colour mode is the only one shown
    case PORT_GRCG_MODE:
      video.set_grcg_mode(value);
      break;
    case PORT_GRCG_TILE:
      video.write_grcg_tile(value);
      break;
    default:
      break;  // nothing answers there
  }
}

void Machine::wait_vblank() {
  clock.advance();
  polled_since_blank_ = false;
  hooks_->on_vblank(*this);
}

Mouse::Reading Machine::poll_mouse() {
  // A program that polls again within the same refresh is waiting for something to happen;
  // on the machine time passes while it spins, so the clock moves on to the next blank.
  if (polled_since_blank_) {
    hooks_->on_idle_poll(*this);
    wait_vblank();
  }
  hooks_->on_poll(*this);  // mouse_polled() still tells whether this is the program's first
  polled_since_blank_ = true;
  mouse_polled_ = true;
  return mouse.read();
}

long Machine::calendar_time() const {
  // Added where no sum overflows (a blank count's seconds fit a long long many times over);
  // a clock that passes a long's end, as a 32-bit long's does in 2038, stays at its end.
  const long start = start_time_ ? *start_time_ : host_start_time_;
  const long long now = start + static_cast<long long>(clock.seconds());
  return now < std::numeric_limits<long>::max() ? static_cast<long>(now)
                                                : std::numeric_limits<long>::max();
}

Machine& machine() {
  static Machine the_machine;
  return the_machine;
}

}  // namespace pc98
