// The mouse input of a run: the script's events at their blanks, the live display's hand,
// and the record of what the machine was given (--record), which replays the run.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "run/input_script.h"
#include "run/options.h"

namespace pc98 {
class Machine;
}

namespace host {

class LiveDisplay;

// Told what could not be written, or what is wrong in the script read as the run goes; ends
// the run and never returns.
using OutputFailure = std::function<void(const std::string& message)>;
using ScriptFailure = std::function<void(const std::string& message)>;

class InputFeed {
 public:
  // `script` may be null: no script.
  InputFeed(std::unique_ptr<InputScriptReader> script, LiveDisplay* display, OutputFailure failed,
            ScriptFailure script_failed);
  ~InputFeed();
  InputFeed(const InputFeed&) = delete;
  InputFeed& operator=(const InputFeed&) = delete;

  // Creates the record the options name, starting with the calendar time; on a failure
  // returns false and sets `error`.
  bool open_record(const std::string& path, long start_time, std::string& error);

  enum LiveMoment { kAtBlank, kAtPoll };
  // Refreshes the live display at the blank or at its first mouse poll and gives the machine
  // what the hand did; false once the display has been closed.
  bool take_live(pc98::Machine& machine, LiveMoment moment);
  // Gives the machine the script's events due by this blank.
  void deliver_script(pc98::Machine& machine);
  bool script_done() const { return !script_ || !script_->next(); }

  // The record's last line, which changes nothing and holds a replay until this blank.
  void record_end(const pc98::Machine& machine);
  // Closes the record; only a close that succeeds tells that the file is all there.
  void close_record();
  // The hand's input is not the game's (a replay being watched): the display still paces,
  // pauses and closes.
  void ignore_hand() { ignore_hand_ = true; }
  // Told every input the machine is given, the script's as well as the hand's, whether or
  // not a record is written.
  void also_tell(std::function<void(const MouseEvent&)> listener) {
    listener_ = std::move(listener);
  }

 private:
  void record(const MouseEvent& event);

  std::unique_ptr<InputScriptReader> script_;
  LiveDisplay* display_;
  OutputFailure failed_;
  ScriptFailure script_failed_;
  std::string record_path_;
  std::FILE* record_ = nullptr;
  std::function<void(const MouseEvent&)> listener_;
  bool ignore_hand_ = false;
};

}  // namespace host
