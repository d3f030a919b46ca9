// The player's click at the card over the held first frame, which starts play: what the
// window tests and the window benchmarks do alike.
#pragma once

#include <chrono>
#include <string>

#include "pause_note.h"
#include "support/x_display.h"

namespace xtest {

// The card's light ink in the middle half of the window's height, where the card shows.
inline Spot start_card_ink(const VirtualDisplay& display, WindowRun& run) {
  const Image shown = display.capture(run.window());
  return find_colour(shown, host::kNoteInk, 0, shown.height / 4, shown.width, shown.height / 2);
}

// A click into the middle of the window.
inline void click_into(const VirtualDisplay& display, WindowRun& run) {
  const Geometry g = display.geometry(run.window());
  display.run({"xdotool", "mousemove", "--window", run.window(), std::to_string(g.width / 2),
               std::to_string(g.height / 2), "click", "1"});
}

// Waits for the card, then clicks into the window; false when no card came (the click is
// given all the same).
inline bool click_at_start_card(const VirtualDisplay& display, WindowRun& run,
                                std::chrono::milliseconds wait = std::chrono::seconds(20)) {
  const bool card = wait_until([&] { return start_card_ink(display, run).count > 300; }, wait);
  click_into(display, run);
  return card;
}

}  // namespace xtest
