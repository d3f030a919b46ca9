// The desktop window: the picture in the right shape, the mouse, and real-time pacing.
#pragma once

#include <memory>
#include <string>

#include "display/live_display.h"
#include "run/settings_file.h"

namespace host {

struct WindowSetup {
  Settings run;   // what this run opens with: the kept settings, the command line winning
  Settings kept;  // what the settings file holds; the player's changes in the window go in
  std::string settings_path;           // where they are kept; empty: nowhere
  std::string settings_problem;        // the one line a damaged file gave, told on the picture too
  bool scale_on_command_line = false;  // the run's scale is --scale's, not the file's
};

// Opens the window, its picture with square pixels or at 4:3; on a failure returns nothing
// and sets `error`. At the end of the run the size and fullscreen the player chose in the
// window are written back.
std::unique_ptr<LiveDisplay> open_sdl_display(const WindowSetup& setup, std::string& error);

}  // namespace host
