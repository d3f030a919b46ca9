// The window's latency, measured for real on a private X server: from relative motion of the
// pointer (as the X server takes it) to the window's pixels showing the disc moved. Not a
// test: it prints the distribution in milliseconds and in the machine's frames.
//
//   window_latency [--samples=N] [--size=1x|2x|1920x1080]...   (default 150 at each size)
//
// The motion goes in through xdotool; its moment is when the raw motion event reaches this
// program's own connection to the server, and the picture is read back one row at a time
// through the disc's centre until the disc shows at its new place.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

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

bool at_results(const xtest::WindowRun& run) {
  const auto frames = run.frames();
  return !frames.empty() && frames.back().text[8].find("GAME OVER") != std::string::npos;
}

std::vector<double> measure(const Size& size, int samples) {
  xtest::VirtualDisplay display(size.screen_w, size.screen_h);
  headless::Sandbox sandbox;
  sandbox.write("PEMI2.DAT", "99999999.000000");  // no new best score to save on the way
  std::vector<std::string> args = {"--time=7"};
  args.insert(args.end(), size.args.begin(), size.args.end());
  xtest::WindowRun run(display, sandbox, args);
  if (!run.window().empty()) bench_window::fill_screen(size, display, run);
  if (run.window().empty() || run.wait_for_text("Score ") < 0) {
    throw std::runtime_error("the game never came up: " + run.standard_error());
  }
  Probe probe(display.name());
  std::mt19937 random(15);
  std::uniform_int_distribution<int> phase_us(0, 20000);
  std::vector<double> latencies;
  double wx = 0, wy = 0;
  int ox = 0, oy = 0, direction = 1, misses = 0;
  bool found = false;
  while (static_cast<int>(latencies.size()) < samples && misses < 20) {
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
        latencies.push_back(ms(Clock::now() - *sent));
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
      if (at_results(run)) {
        // A ball hit the disc: once more, and on with the next game.
        display.run({"xdotool", "click", "1"});
        xtest::wait_until([&] { return !at_results(run); });
      }
    }
  }
  display.close_window(run.window());
  run.wait_exit();
  return latencies;
}

void report(const std::string& name, std::vector<double> values) {
  if (values.empty()) {
    std::printf("%-10s no samples\n", name.c_str());
    return;
  }
  std::sort(values.begin(), values.end());
  auto at = [&](double q) {
    return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
  };
  const double frame = 1000.0 / pc98::kRefreshHz;
  std::printf(
      "%-10s %4zu samples  ms: min %5.1f  p10 %5.1f  median %5.1f  p90 %5.1f  max %5.1f"
      "   frames: median %.2f  max %.2f\n",
      name.c_str(), values.size(), values.front(), at(0.1), at(0.5), at(0.9), values.back(),
      at(0.5) / frame, values.back() / frame);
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
