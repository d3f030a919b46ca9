// The machine's monitor and mouse in a web page: the canvas, the captured mouse, real time.
#pragma once

#include <memory>

#include "display/input_latch.h"
#include "display/live_display.h"

namespace web {

std::unique_ptr<host::LiveDisplay> open_web_display();
// The open display's input latch, or null while none is open.
host::InputLatch* live_input();

}  // namespace web
