// The mouse in the window: captured (relative mode, cursor hidden) at start when the window
// has the focus and after a click into it, released at once by Esc or when the focus goes.
// Motion is added up between two polls and handed over as the bus mouse's counts; a button
// pressed since the last poll is down for that poll even when it is already let go, so that
// a tap shorter than a frame still counts (a bus mouse that is only polled would miss it).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>

#include "input_script.h"
#include "machine/video_memory.h"
#include "window_geometry.h"
#include "x11_raw_motion.h"

namespace host {

class MouseCapture {
 public:
  explicit MouseCapture(SDL_Window* window);

  // Takes the events that concern the mouse and its capture; ignores the rest.
  void handle(const SDL_Event& event);
  bool captured() const { return captured_; }
  // The window's size in its units, its output in pixels and the picture's place there.
  void set_geometry(int window_w, int window_h, int output_w, int output_h, const Placement& place);
  // The motion since the last call as counts, and the buttons as they are now.
  void take(MouseEvent& input);

 private:
  void capture();
  void release();

  SDL_Window* window_;
  bool captured_ = false;
  bool at_start_ = true;  // until the first capture or Esc; after that only a click captures
  std::int64_t pending_x_ = 0, pending_y_ = 0;  // window units since the last poll
  std::uint8_t buttons_ = 0;
  std::uint8_t pressed_ = 0;        // pressed since the last poll
  std::unique_ptr<RawMotion> raw_;  // on X: the motion itself, not SDL's events of it
  MotionConverter across_{pc98::VideoMemory::kWidth}, down_{pc98::VideoMemory::kHeight};
};

}  // namespace host
