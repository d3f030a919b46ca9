/*
 * Decodes the PNG carried in the program to RGBA and hands it to SDL as the window's icon,
 * returning early with the icon untouched when a step fails.
 */
#include "window_icon.h"

#include <png.h>

#include <vector>

extern const unsigned char pemi2_window_icon_png[];
extern const unsigned long pemi2_window_icon_png_size;

namespace host {

void set_window_icon(SDL_Window* window) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, pemi2_window_icon_png,
                                        pemi2_window_icon_png_size)) {
    return;
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return;
  // The surface borrows the pixels of rgba, which must outlive it; SDL keeps its own copy of the
  // icon, so both can go at the end.
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
      rgba.data(), static_cast<int>(image.width), static_cast<int>(image.height), 32,
      static_cast<int>(image.width * 4), SDL_PIXELFORMAT_RGBA32);
  if (!icon) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

}  // namespace host
