// The mouse in the window: captured (relative mode, cursor hidden) by a click into it (and,
// in a run that plays a script, at start when the window has the focus), released at once by
// Esc or when the focus goes.
// Motion and buttons go into the display's input latch, the motion as the bus mouse's counts.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>

#include "display/input_latch.h"
#include "display/screen_geometry.h"
#include "machine/video_memory.h"
#include "x11_raw_motion.h"

namespace host {

class MouseCapture {
 public:
  MouseCapture(SDL_Window* window, InputLatch& latch);

  // Takes the events that concern the mouse and its capture; ignores the rest.
  void handle(const SDL_Event& event);
  bool captured() const { return captured_; }
  // Captures as soon as the window has the focus, unless Esc comes first.
  void capture_at_focus() { at_start_ = true; }
  // The window's size in its units, its output in pixels and the picture's place there.
  void set_geometry(int window_w, int window_h, int output_w, int output_h, const Placement& place);
  // Adds the motion that comes outside SDL's events (X's raw motion) to the latch.
  void collect();
  // Watching a replay: Space releases (pauses) and captures (resumes) as Esc and a click do,
  // and F is held for twice the speed.
  void use_watching_keys() { watching_ = true; }
  bool speed_held() const { return speed_held_; }

 private:
  void capture();
  void release();
  void move(std::int64_t units_x, std::int64_t units_y);

  SDL_Window* window_;
  InputLatch& latch_;
  bool captured_ = false;
  bool at_start_ = false;  // until the first capture or Esc: the focus captures
  bool watching_ = false;
  bool speed_held_ = false;
  std::unique_ptr<RawMotion> raw_;  // on X: the motion itself, not SDL's events of it
  MotionConverter across_{pc98::VideoMemory::kWidth}, down_{pc98::VideoMemory::kHeight};
};

}  // namespace host
