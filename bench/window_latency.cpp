// The window's latency, measured for real on a private X server: from relative motion of the
// pointer (as the X server takes it) to the window's pixels showing the disc moved. Not a
// test: it prints the distribution in milliseconds and in the machine's frames, and where
// the time went.
//
//   window_latency [--samples=N] [--size=1x|2x|1920x1080]...   (default 150 at each size)
//
// The motion goes in through xdotool; its moment is when the raw motion event reaches this
// program's own connection to the server, and the picture is read back one row at a time
// through the disc's centre until the disc shows at its new place. The frame log, stamped
// as each line arrives through a pipe, marks the blanks (a blank's line comes once its input
// has been taken), which splits each sample in three:
//
//   phase    the motion to the first blank after it, where the input is taken
//   wait     that blank to the last blank before the disc showed: the game's poll and
//            drawing, and the wait for the blank in real time
//   present  that blank to the disc showing: compose, blit, the X server's copy
//
// A sample whose present took longer than a period missed its blank: the picture came a
// blank late. Those are counted.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "logged_window.h"
#include "machine/vblank_clock.h"
#include "support/headless_run.h"
#include "support/x_display.h"
#include "window_sizes.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint32_t kYellow = 0xFFFF00;  // the player's disc

using bench_window::Size;

class Probe {
 public:
  explicit Probe(const std::string& name) : display_(XOpenDisplay(name.c_str())) {
    int event = 0, error = 0, major = 2, minor = 2;
    if (!display_ || !XQueryExtension(display_, "XInputExtension", &opcode_, &event, &error) ||
        XIQueryVersion(display_, &major, &minor) != Success) {
      throw std::runtime_error("no XInput 2 on the display");
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawMotion);
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1);
    XSync(display_, False);
  }
  ~Probe() { XCloseDisplay(display_); }

  // Whether a raw motion event has come since the last call.
  bool moved() {
    bool any = false;
    while (XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
      any |= event.xcookie.type == GenericEvent && event.xcookie.extension == opcode_;
    }
    return any;
  }

  // The window's place on the screen.
  void origin(const std::string& window, int& x, int& y) {
    Window child = 0;
    XTranslateCoordinates(display_, std::stoul(window), DefaultRootWindow(display_), 0, 0, &x, &y,
                          &child);
  }

  // The centre of the yellow pixels in a row of the screen, if there are some.
  std::optional<double> yellow_in_row(int x, int y, int w) {
    XImage* row = XGetImage(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(w),
                            1, AllPlanes, ZPixmap);
    if (!row) return std::nullopt;
    long count = 0;
    double sum = 0;
    for (int i = 0; i < w; ++i) {
      if ((XGetPixel(row, i, 0) & 0xFFFFFF) == kYellow) {
        ++count;
        sum += i;
      }
    }
    XDestroyImage(row);
    if (count == 0) return std::nullopt;
    return x + sum / static_cast<double>(count);
  }

 private:
  Display* display_;
  int opcode_ = 0;
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Finds the disc in a whole picture of the window; false when it is not there.
bool find_disc(const xtest::VirtualDisplay& display, xtest::WindowRun& run, double& x, double& y) {
  const xtest::Image image = display.capture(run.window());
  const xtest::Spot spot = xtest::find_colour(image, kYellow, 0, 0, image.width, image.height);
  x = spot.x;
  y = spot.y;
  return spot.count > 50;
}

struct Sample {
  double total, phase, wait, present;  // ms
};

// The blanks' lines as they arrive, stamped, and whether the game is at its results.
class Blanks {
 public:
  void add(const std::string& line) {
    const std::lock_guard<std::mutex> hold(lock_);
    times_.push_back(Clock::now());
    if (line.find("GAME OVER") != std::string::npos) {
      results_ = true;
    } else if (line.find("Score ") != std::string::npos) {
      playing_ = true;
      results_ = false;
    }
  }
  bool playing() const { return playing_; }
  bool results() const { return results_; }
  // The first blank at or after `from` and the last before `to`, if there are both.
  bool around(Clock::time_point from, Clock::time_point to, Clock::time_point& first,
              Clock::time_point& last) const {
    const std::lock_guard<std::mutex> hold(lock_);
    const auto after = std::lower_bound(times_.begin(), times_.end(), from);
    const auto before = std::lower_bound(times_.begin(), times_.end(), to);
    if (after == times_.end() || before == times_.begin() || *(before - 1) < *after) return false;
    first = *after;
    last = *(before - 1);
    return true;
  }

 private:
  mutable std::mutex lock_;
  std::vector<Clock::time_point> times_;
  std::atomic<bool> playing_{false}, results_{false};
};

std::vector<Sample> measure(const Size& size, int samples) {
  bench_window::LoggedWindow window(size);
  xtest::VirtualDisplay& display = window.display;
  xtest::WindowRun& run = window.run;
  Blanks blanks;
  std::thread reader(
      [&] { window.read_blanks([&](const std::string& line) { blanks.add(line); }); });
  const bool up = !run.window().empty() && window.click_to_start() &&
                  xtest::wait_until([&] { return blanks.playing(); }, std::chrono::seconds(30));
  if (!up) {
    window.end_run();
    reader.join();
    throw std::runtime_error("the game never came up: " + run.standard_error());
  }
  Probe probe(display.name());
  std::mt19937 random(15);
  std::uniform_int_distribution<int> phase_us(0, 20000);
  std::vector<Sample> taken;
  double wx = 0, wy = 0;
  int ox = 0, oy = 0, direction = 1, misses = 0;
  bool found = false;
  while (static_cast<int>(taken.size()) < samples && misses < 20) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30) +
                                std::chrono::microseconds(phase_us(random)));
    if (!found) {
      probe.origin(run.window(), ox, oy);
      found = find_disc(display, run, wx, wy);
      if (!found) ++misses;
      continue;
    }
    const int span = size.step * 4;
    const int row = oy + static_cast<int>(wy + 0.5);
    const double from = ox + wx, to = from + direction * size.step;
    probe.moved();
    std::thread mover([&] {
      display.run(
          {"xdotool", "mousemove_relative", "--", std::to_string(direction * size.step), "0"});
    });
    std::optional<Clock::time_point> sent;
    bool arrived = false;
    const Clock::time_point give_up = Clock::now() + std::chrono::milliseconds(500);
    while (!arrived && Clock::now() < give_up) {
      if (!sent && probe.moved()) sent = Clock::now();
      const auto centre = probe.yellow_in_row(static_cast<int>(from) - span, row, 2 * span);
      if (sent && centre && std::abs(*centre - to) < std::abs(*centre - from)) {
        const Clock::time_point seen = Clock::now();
        Clock::time_point taken_at, last_blank;
        // The seen picture's blank may still be on its way through the pipe.
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        // A ball that ends the game is drawn over the disc, which may pass for its motion:
        // no sample, and on in the next game.
        if (blanks.results()) break;
        if (blanks.around(*sent, seen, taken_at, last_blank)) {
          taken.push_back({ms(seen - *sent), ms(taken_at - *sent), ms(last_blank - taken_at),
                           ms(seen - last_blank)});
        }
        arrived = true;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    mover.join();
    if (arrived) {
      wx += direction * size.step;
      direction = -direction;
      misses = 0;
    } else {
      found = false;
      ++misses;
      if (blanks.results()) {
        window.once_more("window_latency", "during sample " + std::to_string(taken.size() + 1));
        for (int again = 0; again < 3 && !xtest::wait_until([&] { return !blanks.results(); },
                                                            std::chrono::seconds(5));
             ++again) {
          window.press_left();
        }
      }
    }
  }
  window.end_run();
  reader.join();
  return taken;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void report(const std::string& name, const std::vector<Sample>& samples) {
  if (samples.empty()) {
    std::printf("%-10s no samples\n", name.c_str());
    return;
  }
  std::vector<double> values, phase, wait, present;
  const double frame = 1000.0 / pc98::kRefreshHz;
  int late = 0;
  for (const Sample& s : samples) {
    values.push_back(s.total);
    phase.push_back(s.phase);
    wait.push_back(s.wait);
    present.push_back(s.present);
    late += s.present > frame;
  }
  std::sort(values.begin(), values.end());
  auto at = [&](double q) {
    return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
  };
  std::printf(
      "%-10s %4zu samples  ms: min %5.1f  p10 %5.1f  median %5.1f  p90 %5.1f  max %5.1f"
      "   frames: median %.2f  max %.2f\n",
      name.c_str(), values.size(), values.front(), at(0.1), at(0.5), at(0.9), values.back(),
      at(0.5) / frame, values.back() / frame);
  std::printf(
      "%-10s medians ms: phase %5.1f  wait %5.1f  present %5.1f   missed their blank: %d of %zu\n",
      "", median(phase), median(wait), median(present), late, samples.size());
}

}  // namespace

int main(int argc, char** argv) {
  int samples = 150;
  std::vector<const Size*> sizes;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const Size* size =
        arg.rfind("--size=", 0) == 0 ? bench_window::size_named(arg.substr(7)) : nullptr;
    if (size) {
      sizes.push_back(size);
    } else if (arg.rfind("--samples=", 0) == 0) {
      samples = std::stoi(arg.substr(10));
    } else {
      std::fprintf(stderr, "usage: window_latency [--samples=N] [--size=1x|2x|1920x1080]...\n");
      return 2;
    }
  }
  if (sizes.empty())
    for (const Size& s : bench_window::sizes()) sizes.push_back(&s);
  const std::string missing = xtest::missing_tools();
  if (!missing.empty()) {
    std::fprintf(stderr, "window_latency needs %s (scripts/setup.sh --test)\n", missing.c_str());
    return 1;
  }
  for (const Size* size : sizes) report(size->name, measure(*size, samples));
  return 0;
}
