#include "sdl_presenter.h"

#include <cstring>

#include "machine/video_memory.h"
#include "picture/picture.h"

namespace host {

Presenter::~Presenter() {
  if (picture_) SDL_DestroyTexture(picture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
}

bool Presenter::open(SDL_Window* window, std::string& error) {
  // No vsync: the blanks come from the machine's own clock, not from the monitor's.
  renderer_ = SDL_CreateRenderer(window, -1, 0);
  picture_ = renderer_
                 ? SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                     pc98::VideoMemory::kWidth, pc98::VideoMemory::kHeight)
                 : nullptr;
  if (!picture_) {
    error = std::string("cannot draw in the window: ") + SDL_GetError();
    return false;
  }
  SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
  return true;
}

void Presenter::take(const std::uint8_t* words) {
  shown_.assign(words, words + pc98::picture_bytes(kLayout));
  SDL_UpdateTexture(picture_, nullptr, shown_.data(), pc98::VideoMemory::kWidth * 4);
}

std::vector<std::uint8_t> Presenter::shown_rgb() const {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(pc98::kPictureBytes);
  for (std::size_t i = 0; i + 4 <= shown_.size(); i += 4) {
    std::uint32_t word = 0;
    std::memcpy(&word, &shown_[i], 4);
    rgb.insert(rgb.end(), {static_cast<std::uint8_t>(word >> 16),
                           static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)});
  }
  return rgb;
}

void Presenter::draw(bool dimmed) {
  int output_w = 0, output_h = 0;
  output_size(output_w, output_h);
  const Placement place = place_picture(output_w, output_h, shown_height_);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (place.w > 0 && !shown_.empty()) {
    const SDL_Rect dest{place.x, place.y, place.w, place.h};
    // One nearest-neighbour draw at every size: sharp, and a single pass that software GL
    // affords at every blank even at 1920 x 1080 (a smoothing step there cost more than a
    // whole period).
    SDL_RenderCopy(renderer_, picture_, nullptr, &dest);
    if (dimmed) {
      SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 160);
      SDL_RenderFillRect(renderer_, &dest);
      SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    }
  }
  SDL_RenderPresent(renderer_);
}

}  // namespace host
