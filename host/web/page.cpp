// The page's side of the bridge, in JavaScript: each call goes to Module.page (page.js).
#include "page.h"

#include <emscripten.h>

// clang-format off
EM_JS(void, pemi2_show_picture, (const std::uint8_t* rgba, int width, int height), {
  Module.page.showPicture(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4),
                          width, height);
});
EM_JS(int, pemi2_captured, (), { return Module.page.captured() ? 1 : 0; });
EM_JS(int, pemi2_speed_held, (), { return Module.page.speedHeld() ? 1 : 0; });
EM_JS(void, pemi2_set_state, (const char* state), {
  Module.page.setState(UTF8ToString(state));
});
// Waits (through Asyncify) until the page's storage has the file or has refused it.
EM_ASYNC_JS(int, pemi2_store_file, (const char* path), {
  return (await Module.storeFile(UTF8ToString(path))) ? 1 : 0;
});
// clang-format on

namespace web {

void page_show_picture(const std::uint8_t* rgba, int width, int height) {
  pemi2_show_picture(rgba, width, height);
}

bool page_captured() { return pemi2_captured() != 0; }

void page_set_state(const char* state) { pemi2_set_state(state); }

bool page_speed_held() { return pemi2_speed_held() != 0; }

bool page_store_file(const char* path) { return pemi2_store_file(path) != 0; }

double page_now_ms() { return emscripten_get_now(); }

}  // namespace web
