// The mouse input of a run: the script's events at their blanks, the live display's hand,
// and the record of what the machine was given (--record), which replays the run.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "input_script.h"
#include "options.h"

namespace pc98 {
class Machine;
}

namespace host {

class LiveDisplay;

// Told what could not be written; ends the run and never returns.
using OutputFailure = std::function<void(const std::string& message)>;

class InputFeed {
 public:
  InputFeed(InputScript script, LiveDisplay* display, OutputFailure failed);
  ~InputFeed();
  InputFeed(const InputFeed&) = delete;
  InputFeed& operator=(const InputFeed&) = delete;

  // Creates the record the options name, starting with the calendar time; on a failure
  // returns false and sets `error`.
  bool open_record(const std::string& path, long start_time, std::string& error);

  // Refreshes the live display for this blank and gives the machine what the hand did;
  // false once the display has been closed.
  bool take_live(pc98::Machine& machine);
  // Gives the machine the script's events due by this blank.
  void deliver_script(pc98::Machine& machine);
  bool script_done() const { return next_event_ == script_.events.size(); }

  // The record's last line, which changes nothing and holds a replay until this blank.
  void record_end(const pc98::Machine& machine);
  // Closes the record; only a close that succeeds tells that the file is all there.
  void close_record();
  // Told every input that the record holds as well, whether or not one is written.
  void also_tell(std::function<void(const MouseEvent&)> listener) {
    listener_ = std::move(listener);
  }

 private:
  void record(const MouseEvent& event);

  InputScript script_;
  std::size_t next_event_ = 0;
  LiveDisplay* display_;
  OutputFailure failed_;
  std::string record_path_;
  std::FILE* record_ = nullptr;
  std::function<void(const MouseEvent&)> listener_;
};

}  // namespace host
