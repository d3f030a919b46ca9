// The refresh of a real-time display, the same in every front end: the picture the game has
// just flipped to goes out at once (unless the host has fallen behind), the blank is waited
// for on the host's clock, a released mouse holds the machine still until it is captured
// again, and the input gathered meanwhile goes to the machine. A front end supplies only its
// clock, its waits, its screen and its capture.
//
// With PEMI2_UNPACED_TITLE=1 in the environment (for tests only: the window's tests that are
// not about the title), the blanks before the program's first mouse poll are not waited for;
// their pictures are still shown.
#pragma once

#include <cstdint>

#include "blank_pacer.h"
#include "input_latch.h"
#include "live_picture.h"
#include "session.h"

namespace host {

class RealTimeDisplay : public LiveDisplay {
 public:
  bool refresh(const pc98::Machine& machine, MouseEvent& input) final;
  // At the end the screen is left showing the machine's last picture.
  void show_last(const pc98::Machine& machine) override;
  void set_fast(bool fast) override { fast_ = fast; }

 protected:
  RealTimeDisplay(std::uint64_t ticks_per_second, pc98::PixelLayout layout);

  // The blank just reached is due now: at the start, and after anything that held the host.
  void restart_pacing() { pacer_.restart(now()); }
  InputLatch& input_latch() { return latch_; }

  // The host's monotonic clock, in the ticks a second given at construction.
  virtual std::uint64_t now() const = 0;
  // Returns at `due`, handling the host's events meanwhile; false once the user has closed
  // the display.
  virtual bool wait_until(std::uint64_t due) = 0;
  // A new picture (640 x 400 in the layout given at construction), on the screen from now on.
  virtual void show(const std::uint8_t* pixels) = 0;
  // Whether the display holds the mouse; released, the machine stands still.
  virtual bool captured() const = 0;
  // Released: shows that the game is paused and waits until the mouse is captured again;
  // false if the display was closed meanwhile.
  virtual bool wait_for_capture() = 0;
  // Handles the events that have come and not yet been handled; false once closed.
  virtual bool take_events() { return true; }
  // Held down, every other blank is not waited for: twice the speed (watching a replay).
  virtual bool double_speed() const { return false; }

 private:
  void show_new_picture();

  LivePicture picture_;
  BlankPacer pacer_;
  InputLatch latch_;
  bool unpaced_title_;
  bool fast_ = false;
};

}  // namespace host
