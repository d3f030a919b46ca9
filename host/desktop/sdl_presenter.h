// The picture in the window: uploaded when it changed, placed letter-boxed, drawn
// nearest-neighbour at every size, dimmed by the host while the machine is paused. Through
// SDL's renderer, or, where that renderer is GL computed by the CPU, straight into the
// window's pixels, which costs far less.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pause_note.h"
#include "picture/picture.h"
#include "picture_blit.h"
#include "screen_geometry.h"

namespace host {

class Presenter {
 public:
  explicit Presenter(int shown_height) : shown_height_(shown_height) {}
  ~Presenter();
  bool open(SDL_Window* window, std::string& error);

  // The layout the picture comes in: the texture's own, so it goes up as it is.
  static constexpr pc98::PixelLayout kLayout = pc98::PixelLayout::kXrgb32;

  // Takes a new picture (640 x 400 in kLayout) to draw from now on.
  void take(const std::uint8_t* pixels);
  // Draws the picture taken last into the window and shows it.
  void draw(bool dimmed);
  // The note drawn over the dimmed picture from the next draw on; the pause note until set.
  void set_note(NotePicture note);
  // The picture taken last as R G B; empty before the first.
  std::vector<std::uint8_t> shown_rgb() const;
  // The output in pixels, also on a high-DPI display.
  void output_size(int& w, int& h) const;

 private:
  int shown_height_;  // the picture's shape: 640 x this
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;  // none: straight into the window's pixels, through blit_
  PictureBlit blit_;
  void draw_note(const SDL_Rect& picture);
  void draw_surface(bool dimmed);

  SDL_Texture* picture_ = nullptr;  // 640 x 400, nearest-neighbour
  SDL_Texture* note_ = nullptr;     // "paused — click to resume", made at the first pause
  int note_w_ = 0, note_h_ = 0;
  NotePicture chosen_note_;  // none: the pause note
  std::vector<std::uint8_t> shown_;
};

}  // namespace host
