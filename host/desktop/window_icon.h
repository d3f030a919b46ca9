// The window's icon, the build's own picture carried in the program.
#pragma once

#include <SDL.h>

namespace host {

// Gives the window its icon; a picture that cannot be read leaves SDL's default.
void set_window_icon(SDL_Window* window);

}  // namespace host
