// The Machine: the whole emulated PC-9801, its components wired to their ports.
//
// The machine as the game sees it, and the one connection to whatever stands in for the box
// on the desk (the front end).
#pragma once

#include <cstdint>
#include <optional>

#include "machine/analog_palette.h"
#include "machine/console.h"
#include "machine/mouse.h"
#include "machine/text_screen.h"
#include "machine/vblank_clock.h"
#include "machine/video_memory.h"

namespace pc98 {

class Machine;

// What the host does at the machine's moments of time. Every hook defaults to nothing, which
// is a machine on a stepped clock with nobody watching: what unit tests use.
class MachineHooks {
 public:
  virtual ~MachineHooks() = default;
  // The clock has just reached a new vertical blank: deliver input, show or log the picture,
  // and (in real time) wait until that blank is due.
  virtual void on_vblank(Machine&) {}
  // The program reads the mouse for the first time since the last blank, which it reads
  // right after: in real time the host takes the hand's input here, as late as it can.
  virtual void on_poll(Machine&) {}
  // A mouse poll follows another with no blank in between; the clock moves on right after.
  virtual void on_idle_poll(Machine&) {}
  // The program ends with this status; the process exits after the hook returns.
  virtual void on_exit(Machine&, int /*status*/) {}
};

class Machine {
 public:
  Machine() { power(); }
  void power();

  void out(std::uint16_t port, std::uint8_t value);  // the numbers are in machine/ports.h

  void wait_vblank();
  Mouse::Reading poll_mouse();

  void set_hooks(MachineHooks* hooks) { hooks_ = hooks ? hooks : &idle_hooks_; }
  MachineHooks& hooks() { return *hooks_; }

  // The calendar time the machine's clock reports: a fixed start, or the host's real clock.
  void set_start_time(std::optional<long> seconds) { start_time_ = seconds; }
  long calendar_time() const;

  bool graphics_on() const { return graphics_on_; }
  // Whether the program has read the mouse since power-on (past the title, for the game).
  bool mouse_polled() const { return mouse_polled_; }

  VideoMemory video;
  AnalogPalette palette;
  TextScreen text;
  Console console{text};
  Mouse mouse;
  VblankClock clock;

 private:
  MachineHooks idle_hooks_;
  MachineHooks* hooks_ = &idle_hooks_;
  std::optional<long> start_time_;
  long host_start_time_ = 0;
  bool graphics_on_ = false;
  bool polled_since_blank_ = false;
  bool mouse_polled_ = false;
};

// The machine the kit, the console services and the game run on.
Machine& machine();

}  // namespace pc98
