/*
 * Turns SDL events into the capture state of the mouse and into input for the latch. Buttons and
 * motion reach the latch only while the mouse is captured. Motion has one of two sources: SDL's
 * events, or, where raw_ is open, collect(), which the display calls after handling its waiting
 * events. Both end in move(), which converts with the sizes last given to set_geometry().
 */
#include "sdl_input.h"

#include <cstring>

#include "machine/mouse.h"

namespace host {

MouseCapture::MouseCapture(SDL_Window* window, InputLatch& latch) : window_(window), latch_(latch) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && std::strcmp(driver, "x11") == 0) raw_ = RawMotion::open();
}

void MouseCapture::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
      // Space toggles while watching: captured, it releases here; otherwise the next branch
      // captures. Key repeats are left out, or holding Space would flip the capture back and
      // forth.
      if (event.key.keysym.sym == SDLK_ESCAPE ||
          (watching_ && event.key.keysym.sym == SDLK_SPACE && !event.key.repeat && captured_)) {
        at_start_ = false;
        release();
      } else if (watching_ && event.key.keysym.sym == SDLK_SPACE && !event.key.repeat) {
        capture();
      }
      if (watching_ && event.key.keysym.sym == SDLK_f) speed_held_ = true;
      break;
    case SDL_KEYUP:
      if (event.key.keysym.sym == SDLK_f) speed_held_ = false;
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          if (at_start_) capture();  // the window came up with the focus
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED:
          speed_held_ = false;  // its key-up goes elsewhere
          release();
          break;
        default:
          break;
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (!captured_) {
        if (event.type == SDL_MOUSEBUTTONDOWN) capture();  // this click only captures
        break;
      }
      const std::uint8_t bit = event.button.button == SDL_BUTTON_LEFT    ? pc98::Mouse::kLeft
                               : event.button.button == SDL_BUTTON_RIGHT ? pc98::Mouse::kRight
                                                                         : 0;
      if (event.type == SDL_MOUSEBUTTONDOWN) {
        latch_.press(bit);
      } else {
        latch_.release(bit);
      }
      break;
    }
    case SDL_MOUSEMOTION:
      // With raw_ open the same movement also comes through collect(), so taking it here would
      // count it twice.
      if (captured_ && !raw_) move(event.motion.xrel, event.motion.yrel);
      break;
    default:
      break;
  }
}

void MouseCapture::set_geometry(int window_w, int window_h, int output_w, int output_h,
                                const Placement& place) {
  across_.set_geometry(window_w, output_w, place.w);
  down_.set_geometry(window_h, output_h, place.h);
}

void MouseCapture::collect() {
  if (!raw_) return;
  long dx = 0, dy = 0;
  raw_->take(dx, dy);
  // Motion taken while the mouse is free is dropped here.
  if (captured_) move(dx, dy);
}

void MouseCapture::move(std::int64_t units_x, std::int64_t units_y) {
  latch_.move(across_.counts(units_x), down_.counts(units_y));
}

void MouseCapture::capture() {
  if (captured_) return;
  // Keys (Esc) reach the window only with the focus, which a click alone may not give.
  SDL_SetWindowInputFocus(window_);
  // SDL returns 0 on success. After a failure at_start_ stays as it was, so a start still waiting
  // tries again at the next focus gain.
  captured_ = SDL_SetRelativeMouseMode(SDL_TRUE) == 0;
  if (!captured_) return;
  at_start_ = false;
  // What the hand did before belongs to the desktop; from now on it is the game's, even
  // before the held machine notices the capture.
  if (raw_) raw_->discard();
  latch_.discard();
}

void MouseCapture::release() {
  // Losing the focus and being minimised can both ask for a release; the second does nothing.
  if (!captured_) return;
  captured_ = false;
  SDL_SetRelativeMouseMode(SDL_FALSE);
  latch_.let_go();
}

}  // namespace host
