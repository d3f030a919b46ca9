// The picture in the window: uploaded when it changed, placed letter-boxed, drawn
// nearest-neighbour at every size, dimmed by the host while the machine is paused. Through
// SDL's renderer, or, where that renderer would be GL computed by the CPU, straight into the
// window's pixels, which costs far less; there only the rows that changed go to the screen.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "display/screen_geometry.h"
#include "pause_note.h"
#include "picture/picture.h"
#include "picture_blit.h"

namespace host {

class Presenter {
 public:
  explicit Presenter(int shown_height) : shown_height_(shown_height) {}
  ~Presenter();
  bool open(SDL_Window* window, std::string& error);

  // The layout the picture comes in: the texture's own, so it goes up as it is.
  static constexpr pc98::PixelLayout kLayout = pc98::PixelLayout::kXrgb32;

  // Takes a new picture (640 x 400 in kLayout) to draw from now on. Not copied: it must stay
  // as it is until the next is taken, and the one taken before it until the draw that
  // follows (as LivePicture hands them over), which compares the two.
  void take(const std::uint8_t* pixels);
  // Draws the picture taken last into the window and shows it.
  void draw(bool dimmed);
  // The note drawn over the dimmed picture from the next draw on, in `band` or with none in
  // the middle (place_note); the pause note in the top band until set.
  void set_note(NotePicture note, std::optional<NoteBand> band);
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
  void draw_renderer(bool dimmed);
  void upload(const std::uint8_t* in_texture);
  const std::uint32_t* picture() const;

  SDL_Texture* picture_ = nullptr;  // 640 x 400, nearest-neighbour
  SDL_Texture* note_ = nullptr;     // the note chosen last, made at its first draw
  int note_w_ = 0, note_h_ = 0;
  const std::uint8_t* shown_ = nullptr;      // the picture taken last
  const std::uint8_t* before_ = nullptr;     // the one taken before it, if it was drawn
  const std::uint8_t* on_screen_ = nullptr;  // the picture drawn last
  bool fresh_ = false;                       // taken since the last draw
  std::vector<SDL_Rect> rects_;
  SDL_Surface* surface_ = nullptr;  // the window's surface at the last draw
  NotePicture chosen_note_;         // none: the pause note
  std::optional<NoteBand> note_band_ = NoteBand::kTop;
};

}  // namespace host
