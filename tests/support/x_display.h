// A private X server (Xvfb) for tests that open the real window, and pemi2 running in it:
// the mouse moved through xdotool, the screen read back through xwd, the window closed as a
// window manager closes it. Each display is a free one chosen by the server itself, so tests
// run side by side and never touch the user's desktop.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/headless_run.h"

namespace xtest {

// Empty when Xvfb, xdotool and xwd are all there; otherwise what is missing.
std::string missing_tools();

// Waits until `done` holds, checking every few milliseconds; false after `timeout`.
bool wait_until(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint32_t> rgb;  // 0xRRGGBB, row by row
  std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

struct Spot {
  long count = 0;
  double x = 0, y = 0;  // the centre of the pixels found
};
// The pixels of exactly this colour in the rectangle.
Spot find_colour(const Image& image, std::uint32_t colour, int x, int y, int w, int h);

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

class VirtualDisplay {
 public:
  explicit VirtualDisplay(int width = 1280, int height = 1024);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  const std::string& name() const { return name_; }
  // Runs an X client with this display; returns its exit status, its output in `out`.
  int run(const std::vector<std::string>& argv, std::string* out = nullptr) const;
  // The whole screen, or one window's part of it in the window's own coordinates.
  Image capture(const std::string& window = "") const;
  Geometry geometry(const std::string& window) const;
  std::string title(const std::string& window) const;
  // Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW).
  void close_window(const std::string& window) const;

 private:
  pid_t server_ = -1;
  std::string name_;
};

// pemi2 in a window on the display, in the sandbox's directory, logging its frames.
class WindowRun {
 public:
  // `environment`: NAME=VALUE, set after the run's own (an empty value unsets in effect).
  WindowRun(const VirtualDisplay& display, const headless::Sandbox& sandbox,
            const std::vector<std::string>& args, const std::vector<std::string>& environment = {});
  ~WindowRun();  // ends a run still going
  WindowRun(const WindowRun&) = delete;
  WindowRun& operator=(const WindowRun&) = delete;

  // The window's id, once it is on the screen ("" if it never came).
  const std::string& window();
  // The window found again, once the program has started anew in its own process's place
  // (which may give the new window the old one's id).
  const std::string& window_anew();
  std::vector<headless::Frame> frames(headless::Ending* ending = nullptr) const;
  long long last_vblank() const;
  // Waits for the first logged blank at or after `from` whose text contains `needle`.
  long long wait_for_text(const std::string& needle, long long from = 0) const;
  // The process's exit status once it has ended by itself, -1 if it has not in time.
  int wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  std::string standard_output() const;
  std::string standard_error() const;
  pid_t pid() const { return pid_; }
  const std::filesystem::path& log_path() const { return log_; }

 private:
  const VirtualDisplay& display_;
  std::filesystem::path log_, out_, err_;
  pid_t pid_ = -1;
  int status_ = -1;
  std::string window_;
};

}  // namespace xtest
