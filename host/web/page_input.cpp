// What the page's handlers (page.js) call in the program: the mouse into the display's input
// latch, and the host core's picture placement and motion conversion, so that the page and
// the window share one of each.
#include <emscripten.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "display/screen_geometry.h"
#include "web_display.h"

namespace {

// CSS pixels go in as sixteenths, the device pixel ratio as 4096ths: fine enough for a
// finger's fractional motion and a zoom's ratio, small enough that the converter's
// arithmetic stays within 64 bits.
constexpr double kUnitsPerCssPixel = 16;
constexpr double kRatioSteps = 4096;

std::vector<host::MotionConverter>& converters() {
  static std::vector<host::MotionConverter> made;
  return made;
}

host::Placement last_fit;

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void pemi2_mouse_move(int dx, int dy) {
  if (host::InputLatch* latch = web::live_input()) latch->move(dx, dy);
}
EMSCRIPTEN_KEEPALIVE void pemi2_mouse_press(int bits) {
  if (host::InputLatch* latch = web::live_input()) latch->press(static_cast<std::uint8_t>(bits));
}
EMSCRIPTEN_KEEPALIVE void pemi2_mouse_release(int bits) {
  if (host::InputLatch* latch = web::live_input()) {
    latch->release(static_cast<std::uint8_t>(bits));
  }
}
// The mouse has just been captured: what the hand did before is not the game's.
EMSCRIPTEN_KEEPALIVE void pemi2_mouse_captured() {
  if (host::InputLatch* latch = web::live_input()) latch->discard();
}

// The picture's place in `out_w` x `out_h` device pixels at 640 x `shown_height`; its parts
// (0 width, 1 height, 2 whole multiple, 3 prescale) through pemi2_fit_part.
EMSCRIPTEN_KEEPALIVE void pemi2_fit_picture(int out_w, int out_h, int shown_height) {
  last_fit = host::fit_picture(out_w, out_h, shown_height);
}
EMSCRIPTEN_KEEPALIVE int pemi2_fit_part(int part) {
  switch (part) {
    case 0:
      return last_fit.w;
    case 1:
      return last_fit.h;
    case 2:
      return host::whole_multiple(last_fit) ? 1 : 0;
    default:
      return host::whole_prescale(last_fit);
  }
}

// A motion converter for one axis of `picture_extent` picture pixels; returns its number.
EMSCRIPTEN_KEEPALIVE int pemi2_converter_new(int picture_extent) {
  converters().emplace_back(picture_extent);
  return static_cast<int>(converters().size() - 1);
}
// The picture's extent on the screen in device pixels, and the device pixel ratio.
EMSCRIPTEN_KEEPALIVE void pemi2_converter_set_geometry(int converter, int placed_device_pixels,
                                                       double ratio) {
  const auto steps = static_cast<int>(std::llround(ratio * kRatioSteps));
  if (steps <= 0) return;
  converters()
      .at(static_cast<std::size_t>(converter))
      .set_geometry(static_cast<int>(kUnitsPerCssPixel * kRatioSteps), steps, placed_device_pixels);
}
// Motion in CSS pixels as counts, the fraction carried.
EMSCRIPTEN_KEEPALIVE int pemi2_converter_counts(int converter, double css_pixels) {
  return static_cast<int>(converters()
                              .at(static_cast<std::size_t>(converter))
                              .counts(std::llround(css_pixels * kUnitsPerCssPixel)));
}

}  // extern "C"
