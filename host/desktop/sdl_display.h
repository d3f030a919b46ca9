// The desktop window: the picture in the right shape, the mouse, and real-time pacing.
#pragma once

#include <memory>
#include <string>

#include "session.h"

namespace host {

// Opens the window; on a failure returns nothing and sets `error`.
std::unique_ptr<LiveDisplay> open_sdl_display(int scale, bool fullscreen, std::string& error);

}  // namespace host
