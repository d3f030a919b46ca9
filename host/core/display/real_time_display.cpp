#include "display/real_time_display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/machine.h"

namespace host {
RealTimeDisplay::RealTimeDisplay(std::uint64_t ticks_per_second, pc98::PixelLayout layout)
    : picture_(layout), pacer_(ticks_per_second) {}

bool RealTimeDisplay::refresh(const pc98::Machine& machine, MouseEvent& input) {
  machine_ = &machine;
  picture_.compose(machine);
  if (owed_) {
    // The last blank's poll never came (the game went on to a fade): its wait now, late by
    // the game's work alone; what the hand did since goes in with this blank's input.
    owed_ = false;
    if (!wait_until(due_)) return false;
  }
  const bool started = machine.mouse_polled();
  // Fast (the games before a watched one), or every other blank with double speed held.
  const bool skipped = fast_ || (double_speed() && machine.clock.vblank() % 2 == 1);
  const bool paced = !skipped && (!unpaced_title_ || started);
  // A game that read the mouse in the last frame reads it in this one: the wait goes there.
  const bool just_in_time = polled_ && paced && !scripted_;
  polled_ = false;
  // The page the game has just flipped to goes out at once, not after the wait: it is what
  // the monitor shows from this blank on, and the wait is the game's time to come. Before
  // the first poll (the title) a released mouse holds nothing.
  if ((captured() || !started) && !(paced && pacer_.behind(now()))) show_new_picture();
  if (paced) {
    due_ = pacer_.next(now());
    if (just_in_time) {
      owed_ = true;
      return take_events();
    }
    if (!wait_until(due_)) return false;
  } else {
    restart_pacing();
    if (!take_events()) return false;
  }
  if (started && !hold_while_released(machine)) return false;
  return take_input(input);
}

bool RealTimeDisplay::poll(const pc98::Machine& machine, MouseEvent& input) {
  if (scripted_) return true;
  machine_ = &machine;
  polled_ = true;
  if (!machine.mouse_polled()) return hold_for_start(machine, input);
  if (!owed_) return true;  // waited for at the blank
  owed_ = false;
  picture_.compose(machine);
  if (captured()) {
    // Out before the wait if it will be out before the blank is due; else the input is
    // taken on time and the picture goes out at the next blank, as without a poll.
    if (const std::uint8_t* pixels = picture_.take()) {
      if (now() + present_ticks_ > due_) {
        late_ = pixels;
        ++missed_deadlines_;
      } else {
        present(pixels);
      }
    }
  }
  if (!wait_until(due_)) return false;
  if (!hold_while_released(machine)) return false;
  return take_input(input);
}

void RealTimeDisplay::show_last(const pc98::Machine& machine) {
  machine_ = &machine;
  picture_.compose(machine);
  show_new_picture();
}

// The title has run and the game stands at its first frame until the player is ready; the
// pacer starts from the click, as after a pause.
bool RealTimeDisplay::hold_for_start(const pc98::Machine& machine, MouseEvent& input) {
  if (captured()) return true;
  picture_.compose(machine);
  show_new_picture();
  if (!wait_for_start()) return false;
  restart_pacing();
  return take_input(input);
}

// Released: the machine stands still until the mouse is captured again. The picture of the
// blank it stands at is shown even when the pacer left it out. What the hand did before the
// capture the front end has dropped at the capture; what it did since, while the wait was
// noticing, is the game's.
bool RealTimeDisplay::hold_while_released(const pc98::Machine& machine) {
  if (captured()) return true;
  show_new_picture();
  if (!wait_for_capture(host::note_band(machine))) return false;
  restart_pacing();
  return true;
}

NoteBand RealTimeDisplay::note_band() const {
  return machine_ ? host::note_band(*machine_) : NoteBand::kTop;
}

bool RealTimeDisplay::take_input(MouseEvent& input) {
  if (!take_events()) return false;
  latch_.take(input);
  return true;
}

void RealTimeDisplay::show_new_picture() {
  const std::uint8_t* pixels = picture_.take();
  if (!pixels) pixels = late_;
  if (pixels) present(pixels);
}

void RealTimeDisplay::present(const std::uint8_t* pixels) {
  late_ = nullptr;
  const std::uint64_t start = now();
  show(pixels);
  present_ticks_ = now() - start;
}

}  // namespace host
