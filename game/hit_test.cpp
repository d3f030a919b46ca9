// The hit test: the player is hit when anything at all is drawn at one of four points
// 8 pixels from its centre, or when such a point lies off the page.
#include <cstdint>

#include "dos/dos_services.h"
#include "game.h"
#include "kit/kit.h"

namespace {

constexpr int kReach = 8;  // one pixel beyond the player's own disc of radius 7

}  // namespace

std::int16_t player_hit(std::int16_t x, std::int16_t y) {
  // The charger off, so the plane bytes are read as they are.
  outp(PORT_GRCG_MODE, 0x00);
  // Left, right, above, below; the first non-zero value decides. Off the page reads -1.
  if (gfx_read_pixel(x - kReach, y) != 0) return 1;
  if (gfx_read_pixel(x + kReach, y) != 0) return 1;
  if (gfx_read_pixel(x, y - kReach) != 0) return 1;
  if (gfx_read_pixel(x, y + kReach) != 0) return 1;
  return 0;
}
