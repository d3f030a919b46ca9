// What watches a run from outside: the frame log, the screenshots at their blanks, and at
// the end the text left on the screen for the terminal the host runs in.
#pragma once

#include <cstdio>
#include <string>

#include "run/frame_log.h"
#include "run/input_feed.h"
#include "run/options.h"

namespace host {

// Writes an RGB picture of `width` x `height` to `path`; returns false and sets `error` when
// it cannot. The PNG writer where the build has one.
using PictureWriter = std::function<bool(const std::string& path, const std::uint8_t* rgb,
                                         int width, int height, std::string& error)>;

class RunObservers {
 public:
  // `write_picture` takes the screenshots the options ask for; set whenever they ask for any.
  RunObservers(const Options& options, bool live, PictureWriter write_picture,
               OutputFailure failed);
  ~RunObservers();
  RunObservers(const RunObservers&) = delete;
  RunObservers& operator=(const RunObservers&) = delete;

  // Creates the frame log the options name; on a failure returns false and sets `error`.
  bool open_log(std::string& error);
  // This blank's log line and screenshots.
  void observe(const pc98::Machine& machine);
  // The log's last line.
  void write_end(const std::string& end_line) { write_log(end_line, true); }
  // The log closed, the screenshots the run did not reach told, the text left on the
  // screen printed.
  void finish(const pc98::Machine& machine);

 private:
  void write_log(const std::string& text, bool flush);

  const Options& options_;
  bool live_;  // in real time, a watcher sees each blank as it comes
  PictureWriter write_picture_;
  OutputFailure failed_;
  std::FILE* log_ = nullptr;
  FrameLog frame_log_;
};

}  // namespace host
