// The page's side of the bridge, in JavaScript: each call goes to Module.page (page.js).
#include "page.h"

#include <emscripten.h>

// clang-format off
EM_JS(void, pemi2_show_picture, (const std::uint8_t* rgba, int width, int height), {
  Module.page.showPicture(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4),
                          width, height);
});
EM_JS(int, pemi2_captured, (), { return Module.page.captured() ? 1 : 0; });
EM_JS(void, pemi2_set_state, (const char* state), {
  Module.page.setState(UTF8ToString(state));
});
EM_JS(void, pemi2_files_changed, (), { Module.page.filesChanged(); });
// clang-format on

namespace web {

void page_show_picture(const std::uint8_t* rgba, int width, int height) {
  pemi2_show_picture(rgba, width, height);
}

bool page_captured() { return pemi2_captured() != 0; }

void page_set_state(const char* state) { pemi2_set_state(state); }

void page_files_changed() { pemi2_files_changed(); }

double page_now_ms() { return emscripten_get_now(); }

}  // namespace web
