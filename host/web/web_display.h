// The machine's monitor and mouse in a web page: the canvas, the captured mouse, real time.
#pragma once

#include <memory>

#include "session.h"

namespace web {

std::unique_ptr<host::LiveDisplay> open_web_display();

}  // namespace web
