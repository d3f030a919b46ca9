// The desktop window: the picture in the right shape, the mouse, and real-time pacing.
#pragma once

#include <memory>
#include <string>

#include "session.h"

namespace host {

// Opens the window, its picture with square pixels or at 4:3; on a failure returns nothing
// and sets `error`.
std::unique_ptr<LiveDisplay> open_sdl_display(int scale, bool fullscreen, bool four_by_three,
                                              std::string& error);

}  // namespace host
