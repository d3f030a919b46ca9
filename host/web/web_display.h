// The machine's monitor and mouse in a web page: the canvas, the captured mouse, real time.
#pragma once

#include <memory>

#include "session.h"

namespace web {

class WebDisplay : public host::LiveDisplay {
 public:
  // Puts the picture of the blank the machine's clock has reached on the canvas.
  virtual void present(const pc98::Machine& machine) = 0;
};

std::unique_ptr<WebDisplay> open_web_display();

}  // namespace web
