// Whether a window manager looks after the window: without one (a bare X server, a kiosk),
// nobody carries out SDL's request for fullscreen, and the window stays as it was.
#pragma once

#include <SDL.h>

namespace host {

// True only where the window is on an X display whose root names no window manager
// (_NET_SUPPORTING_WM_CHECK); false on any other display, or when unsure.
bool without_window_manager(SDL_Window* window);

}  // namespace host
