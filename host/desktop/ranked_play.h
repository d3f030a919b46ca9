// The desktop's ranked play, as start_up asks for it: the score server and the player's name
// and key from the settings (the command line winning), a run taken before the machine
// starts, the sending thread, and --submit. Nothing reaches the network unless a server is
// set or given.
#pragma once

#include <optional>

#include "display/live_display.h"
#include "run/options.h"

namespace host {

// --submit=FILE: one line per step on standard output; 0 only when the game is ranked.
int submit_replay(const Options& options);
// start_up's take_run: the choice on the window's first card, or --ranked / --daily.
std::optional<int> take_ranked_run(Options& options, LiveDisplay* display);
// start_up's start_sending.
void start_sending(const Options& options, LiveDisplay* display);

}  // namespace host
