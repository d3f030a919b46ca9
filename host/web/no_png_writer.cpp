// The browser build has no libpng: the page shows the screen on its canvas instead, and the
// program refuses --screenshot before it starts (main_web.cpp).
#include "png_writer.h"

namespace host {

bool write_png_rgb(const std::string& path, const std::uint8_t*, int, int, std::string& error) {
  error = "cannot write " + path + ": no PNG screenshots in the browser build";
  return false;
}

}  // namespace host
