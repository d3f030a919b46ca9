// One run of the machine as the host stands in for the box on the desk: it feeds the mouse
// from a script or a window, logs and photographs the screen, and ends the run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "frame_log.h"
#include "input_script.h"
#include "machine/machine.h"
#include "options.h"

namespace host {

// A real-time display with a mouse (the SDL window, the page's canvas); none when headless.
class LiveDisplay {
 public:
  virtual ~LiveDisplay() = default;
  // Shows the picture for the blank just reached, waits until that blank is due in real
  // time, and adds the mouse input gathered since the last call. Returns false when the
  // user has closed the window.
  virtual bool refresh(const pc98::Machine& machine, MouseEvent& input) = 0;
  // The run has ended: what the screen is to show from now on, the machine's last picture.
  virtual void show_last(const pc98::Machine& /*machine*/) {}
  // A note for the user, shown for a while beside the picture (the window's title).
  virtual void tell(const std::string& /*note*/) {}
};

// Writes an RGB picture of `width` x `height` to `path`; returns false and sets `error` when
// it cannot. The PNG writer where the build has one.
using PictureWriter = std::function<bool(const std::string& path, const std::uint8_t* rgb,
                                         int width, int height, std::string& error)>;

class Session : public pc98::MachineHooks {
 public:
  // Opens the output files; on a failure returns nothing and sets `error`. The screenshots
  // that the options ask for go through `write_picture`.
  static std::unique_ptr<Session> open(const Options& options, InputScript script,
                                       LiveDisplay* display, PictureWriter write_picture,
                                       std::string& error);
  ~Session() override;

  // Vertical blank 0, at power-on: the first input and the first log line.
  void start(pc98::Machine& machine);

  void on_vblank(pc98::Machine& machine) override;
  void on_idle_poll(pc98::Machine& machine) override;
  void on_exit(pc98::Machine& machine, int status) override;

 private:
  Session(const Options& options, InputScript script, LiveDisplay* display,
          PictureWriter write_picture);
  void deliver_input(pc98::Machine& machine);
  void record(const MouseEvent& event);
  void write_log(const std::string& text, bool flush);
  // A file an option names cannot take what the run writes: the run stops at once, since
  // what it would go on to write is lost and an incomplete file would pass for a whole one.
  [[noreturn]] void cannot_write(const std::string& what);
  [[noreturn]] static void stop(const std::string& message);
  static void report(const std::string& message);
  void observe(pc98::Machine& machine);
  // Writes the last log line and the text left on the screen, then ends the process.
  [[noreturn]] void end(pc98::Machine& machine, const std::string& why, int status);
  void finish(pc98::Machine& machine, const std::string& end_line);

  Options options_;
  InputScript script_;
  std::size_t next_event_ = 0;
  LiveDisplay* display_;
  PictureWriter write_picture_;
  long start_time_ = 0;
  std::FILE* log_ = nullptr;
  std::FILE* record_ = nullptr;
  FrameLog frame_log_;
  bool finished_ = false;
};

}  // namespace host
