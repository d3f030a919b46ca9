/*
 * Gives a machine its mouse input from a script, a live display or both, and passes events on to
 * an optional record file and listener. take_live() and deliver_script() change the machine's
 * mouse first and pass the event on after. close_record() reports a close that fails, which the
 * destructor does not.
 */
#include "run/input_feed.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "machine/machine.h"
#include "run/session.h"
#include "text/words.h"

namespace host {
namespace {

std::string reason() { return std::strerror(errno); }

}  // namespace

InputFeed::InputFeed(std::unique_ptr<InputScriptReader> script, LiveDisplay* display,
                     OutputFailure failed, ScriptFailure script_failed)
    : script_(std::move(script)),
      display_(display),
      failed_(std::move(failed)),
      script_failed_(std::move(script_failed)) {}

InputFeed::~InputFeed() {
  if (record_) std::fclose(record_);
}

bool InputFeed::open_record(const std::string& path, long start_time, std::string& error) {
  record_path_ = path;
  record_ = std::fopen(path.c_str(), "w");
  if (!record_) {
    error = tr("cannot create input record %1: %2", {path, reason()});
    return false;
  }
  // Flushed at once, so that a file that takes no data fails here, where the caller gets the
  // error.
  if (std::fputs(format_time_line(start_time).c_str(), record_) == EOF ||
      std::fflush(record_) != 0) {
    error = tr("cannot write input record %1: %2", {path, reason()});
    return false;
  }
  return true;
}

bool InputFeed::take_live(pc98::Machine& machine, LiveMoment moment) {
  MouseEvent live;
  live.vblank = machine.clock.vblank();
  // Starts from the buttons the machine already holds, so that only a movement or a changed button
  // makes an event below.
  live.buttons = machine.mouse.buttons();
  const bool open =
      moment == kAtBlank ? display_->refresh(machine, live) : display_->poll(machine, live);
  if (ignore_hand_) return open;
  if (live.dx || live.dy || live.buttons != machine.mouse.buttons()) {
    machine.mouse.move(live.dx, live.dy);
    machine.mouse.set_buttons(live.buttons);
    record(live);
  }
  return open;
}

void InputFeed::deliver_script(pc98::Machine& machine) {
  if (!script_) return;
  const std::uint64_t now = machine.clock.vblank();
  for (const MouseEvent* next = script_->next(); next && next->vblank <= now;
       next = script_->next()) {
    // A copy, so that nothing below reads through the pointer after advance().
    const MouseEvent event = *next;
    script_->advance();
    machine.mouse.move(event.dx, event.dy);
    machine.mouse.set_buttons(event.buttons);
    // A window's record holds the hand's input alone; a replay holds all that took effect.
    if (!display_) {
      record(event);
    } else if (listener_) {
      listener_(event);
    }
  }
  // Asked after the loop, so the events already taken from the script reach the machine before the
  // run is ended.
  if (script_->failed()) script_failed_(script_->error());
}

void InputFeed::record_end(const pc98::Machine& machine) {
  record(MouseEvent{machine.clock.vblank(), 0, 0, machine.mouse.buttons()});
}

void InputFeed::close_record() {
  // record_ is cleared whether or not the close succeeds, so a second call or the destructor
  // cannot close the file again.
  if (record_ && std::fclose(std::exchange(record_, nullptr)) != 0) {
    failed_(tr("cannot write input record %1: %2", {record_path_, reason()}));
  }
}

void InputFeed::record(const MouseEvent& event) {
  if (listener_) listener_(event);
  if (!record_) return;
  // Flushed line by line, so that a failed write is told at the event it concerns.
  if (std::fputs(format_event_line(event).c_str(), record_) == EOF || std::fflush(record_) != 0) {
    failed_(tr("cannot write input record %1: %2", {record_path_, reason()}));
  }
}

}  // namespace host
