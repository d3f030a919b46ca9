// The refresh of a real-time display, the same in every front end. While the game reads the
// mouse at every blank, its frame runs just in time: the blank's wait and the hand's input
// come at the game's first mouse poll after it, and the page the game has flipped to goes
// out right before that wait, so a motion reaches the screen one frame sooner. Blanks the
// game spends without a poll (the title's fades) are waited for at the blank, the picture
// out first. A host that falls a whole period behind leaves pictures out; a released mouse
// holds the machine still until it is captured again (the front end drops what the hand did
// before the capture: it calls input_latch().discard() as it captures). The program's first mouse
// poll waits for the player: the title runs uncaptured, then the machine stands at its first frame,
// the card over it, until a click captures the mouse. A run that plays an input script neither
// holds nor runs just in time. A front end supplies only its clock, its waits, its screen and its
// capture.
//
// With --unpaced-title (the window's tests that are not about the title use it), the blanks
// before the program's first mouse poll are not waited for; their pictures are still shown.
#pragma once

#include <cstdint>

#include "display/blank_pacer.h"
#include "display/input_latch.h"
#include "display/live_display.h"
#include "display/live_picture.h"
#include "display/note_band.h"

namespace host {

class RealTimeDisplay : public LiveDisplay {
 public:
  bool refresh(const pc98::Machine& machine, MouseEvent& input) final;
  bool poll(const pc98::Machine& machine, MouseEvent& input) final;
  void play_script() override { scripted_ = true; }
  // At the end the screen is left showing the machine's last picture.
  void show_last(const pc98::Machine& machine) override;
  void set_fast(bool fast) override { fast_ = fast; }
  void set_unpaced_title(bool unpaced) override { unpaced_title_ = unpaced; }

  // Frames whose picture could not go out before their blank was due (the last present took
  // longer than the time left): the picture then went out after the wait, at the next blank.
  std::uint64_t missed_deadlines() const { return missed_deadlines_; }

 protected:
  RealTimeDisplay(std::uint64_t ticks_per_second, pc98::PixelLayout layout);

  // The blank just reached is due now: at the start, and after anything that held the host.
  void restart_pacing() { pacer_.restart(now()); }
  InputLatch& input_latch() { return latch_; }
  // Where a note over the picture goes now, read from the machine seen last (the top band
  // before any): for the notes a front end shows at any time. Reads the machine's page, so
  // it is asked when a note is placed, not at every blank.
  NoteBand note_band() const;

  // The host's monotonic clock, in the ticks a second given at construction.
  virtual std::uint64_t now() const = 0;
  // Returns at `due`, handling the host's events meanwhile; false once the user has closed
  // the display.
  virtual bool wait_until(std::uint64_t due) = 0;
  // A new picture (640 x 400 in the layout given at construction), on the screen from now on.
  virtual void show(const std::uint8_t* pixels) = 0;
  // Whether the display holds the mouse; released, the machine stands still.
  virtual bool captured() const = 0;
  // Released: shows that the game is paused, its note in `band`, and waits until the mouse
  // is captured again; false if the display was closed meanwhile.
  virtual bool wait_for_capture(NoteBand band) = 0;
  // At the program's first mouse poll, the mouse not captured: shows how to start and play
  // over the picture and waits until the player's click captures the mouse; false if the
  // display was closed meanwhile.
  virtual bool wait_for_start() = 0;
  // Handles the events that have come and not yet been handled; false once closed.
  virtual bool take_events() { return true; }
  // Held down, every other blank is not waited for: twice the speed (watching a replay).
  virtual bool double_speed() const { return false; }

 private:
  bool hold_for_start(const pc98::Machine& machine, MouseEvent& input);
  bool hold_while_released(const pc98::Machine& machine);
  bool take_input(MouseEvent& input);
  void show_new_picture();
  void present(const std::uint8_t* pixels);

  const pc98::Machine* machine_ = nullptr;  // the one refreshed or polled last
  LivePicture picture_;
  BlankPacer pacer_;
  InputLatch latch_;
  bool unpaced_title_ = false;
  bool fast_ = false;
  bool scripted_ = false;
  bool polled_ = false;  // the game has read the mouse since the last blank
  bool owed_ = false;    // the last blank's wait and input are left for its first poll
  std::uint64_t due_ = 0;
  const std::uint8_t* late_ = nullptr;  // a picture held back past its deadline, still owed
  std::uint64_t present_ticks_ = 0;     // what the last picture took to go out
  std::uint64_t missed_deadlines_ = 0;
};

}  // namespace host
