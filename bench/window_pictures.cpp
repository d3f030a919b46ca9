// The pictures the window shows per second in play, counted from outside the program as a
// user sees them: the window's pixels are read back from the X server as fast as it serves
// them and every change is a picture shown. Against them, the pictures the game made (a new
// page, palette or text in the frame log) and the machine's 56.42 blanks a second. Not a test:
// it prints figures.
//
//   window_pictures [--seconds=N] [--size=1x|2x|1920x1080] [--load=NICE]
//     N seconds of play (default 20). --load puts pemi2 on one core at that niceness (1 to 19)
//     beside a busy thread of this program's, a machine too slow for it: the count must fall.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sched.h>
#include <sys/ipc.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "logged_window.h"
#include "machine/vblank_clock.h"
#include "machine/video_memory.h"
#include "support/headless_run.h"
#include "support/x_display.h"
#include "window_sizes.h"

namespace {

using Clock = std::chrono::steady_clock;

// The window's whole picture from the X server: through shared memory where the server
// offers it (a 1920 x 1080 window in about a millisecond), else through the wire.
class Reader {
 public:
  Reader(const std::string& name, const std::string& window)
      : display_(XOpenDisplay(name.c_str())), window_(std::stoul(window)) {
    if (!display_) throw std::runtime_error("cannot open the display " + name);
    XWindowAttributes a;
    XGetWindowAttributes(display_, window_, &a);
    w_ = a.width;
    h_ = a.height;
    if (XShmQueryExtension(display_)) {
      image_ = XShmCreateImage(display_, a.visual, static_cast<unsigned>(a.depth), ZPixmap, nullptr,
                               &shm_, static_cast<unsigned>(w_), static_cast<unsigned>(h_));
      shm_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * h_,
                          IPC_CREAT | 0600);
      shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
      shm_.readOnly = False;
      XShmAttach(display_, &shm_);
      XSync(display_, False);
      shmctl(shm_.shmid, IPC_RMID, nullptr);  // gone once both sides let go
    }
  }
  ~Reader() {
    if (image_) {
      XShmDetach(display_, &shm_);
      XDestroyImage(image_);
      shmdt(shm_.shmaddr);
    }
    XCloseDisplay(display_);
  }

  bool shared() const { return image_ != nullptr; }
  int width() const { return w_; }
  int height() const { return h_; }

  // A hash of the window's pixels as they are now; every row, every pixel.
  std::uint64_t hash() {
    XImage* image = image_;
    if (image_) {
      XShmGetImage(display_, window_, image_, 0, 0, AllPlanes);
    } else {
      image = XGetImage(display_, window_, 0, 0, static_cast<unsigned>(w_),
                        static_cast<unsigned>(h_), AllPlanes, ZPixmap);
      if (!image) return 0;
    }
    std::uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < h_; ++y) {
      const auto* row =
          reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line);
      for (int x = 0; x < w_; ++x) h = (h ^ row[x]) * 1099511628211ull;
    }
    if (!image_) XDestroyImage(image);
    return h;
  }

 private:
  Display* display_;
  Window window_;
  int w_ = 0, h_ = 0;
  XShmSegmentInfo shm_{};
  XImage* image_ = nullptr;
};

struct Blank {
  double t;       // seconds since the start
  bool play;      // the game in play (the score shown, no results)
  bool new_look;  // page contents, palette or text other than at the blank before
};

std::string field(const std::string& line, const std::string& name) {
  const auto from = line.find("\"" + name + "\":\"");
  if (from == std::string::npos) return "";
  const auto start = from + name.size() + 4;
  return line.substr(start, line.find('"', start) - start);
}

// pemi2's threads, all of them, onto `cpu` at niceness `nice`.
void slow_down(pid_t pid, int cpu, int nice) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    const pid_t tid = std::stoi(task.path().filename().string());
    sched_setaffinity(tid, sizeof one, &one);
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
  }
}

double quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 20;
  int load = 0;  // pemi2's niceness beside a busy thread; 0: none
  const bench_window::Size* size = &bench_window::sizes().front();
  auto number = [](const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return *end == '\0' && !text.empty() ? value : -1.0;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--seconds=", 0) == 0 && number(arg.substr(10)) > 0) {
      seconds = number(arg.substr(10));
    } else if (arg.rfind("--size=", 0) == 0 && bench_window::size_named(arg.substr(7))) {
      size = bench_window::size_named(arg.substr(7));
    } else if (arg.rfind("--load=", 0) == 0 && number(arg.substr(7)) >= 1 &&
               number(arg.substr(7)) <= 19) {
      load = static_cast<int>(number(arg.substr(7)));
    } else {
      std::fprintf(stderr,
                   "usage: window_pictures [--seconds=N] [--size=1x|2x|1920x1080] [--load=NICE]\n");
      return 2;
    }
  }
  const std::string missing = xtest::missing_tools();
  if (!missing.empty()) {
    std::fprintf(stderr, "window_pictures needs %s (scripts/setup.sh --test)\n", missing.c_str());
    return 1;
  }
  bench_window::LoggedWindow window(*size);
  xtest::VirtualDisplay& display = window.display;
  xtest::WindowRun& run = window.run;
  if (run.window().empty()) {
    std::fprintf(stderr, "window_pictures: no window: %s\n", run.standard_error().c_str());
    return 1;
  }
  const Clock::time_point start = Clock::now();
  auto since_start = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };

  std::mutex lock;
  std::vector<Blank> blanks;
  std::atomic<bool> in_play{false}, done{false};
  std::thread log_reader([&] {
    std::string crc, palette;
    window.read_blanks([&](const std::string& line) {
      const double t = since_start();
      const bool text = line.find("\"text\"") != std::string::npos;
      if (text && line.find("GAME OVER") != std::string::npos) {
        in_play = false;
      } else if (text && line.find("Score ") != std::string::npos) {
        in_play = true;
      }
      const bool new_look = text || field(line, "crc") != crc || field(line, "palette") != palette;
      crc = field(line, "crc");
      palette = field(line, "palette");
      const std::lock_guard<std::mutex> hold(lock);
      blanks.push_back({t, in_play, new_look});
    });
  });

  if (!run.window().empty()) window.click_to_start();

  // The window read back, every change stamped; a millisecond between reads leaves the X
  // server to the program.
  std::vector<double> changes, reads;
  std::thread pixel_reader([&] {
    Reader reader(display.name(), run.window());
    std::printf("window                %s, %d x %d, read through %s\n", size->name.c_str(),
                reader.width(), reader.height(), reader.shared() ? "MIT-SHM" : "XGetImage");
    std::uint64_t last = 0;
    while (!done) {
      const std::uint64_t now = reader.hash();
      const double t = since_start();
      reads.push_back(t);
      if (now != last) changes.push_back(t);
      last = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });

  std::atomic<bool> busy{false};
  std::thread burner;
  if (load) {
    const int cpu = sched_getcpu();
    slow_down(run.pid(), cpu, load);
    busy = true;
    burner = std::thread([&] {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      sched_setaffinity(0, sizeof one, &one);
      while (busy) {
      }
    });
  }

  // Play, a new game as soon as one ends at a ball, until enough seconds of play are in; the
  // button again after a while if the results still show (a click the game missed).
  double played = 0, last_t = since_start(), clicked = -1;
  const double give_up = seconds * 4 + 60;
  while (played < seconds && since_start() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double t = since_start();
    if (in_play) played += t - last_t;
    last_t = t;
    bool at_results = false;
    {
      const std::lock_guard<std::mutex> hold(lock);
      at_results = !blanks.empty() && !blanks.back().play && played > 0;
    }
    if (!at_results) {
      clicked = -1;
    } else if (clicked < 0) {
      char when[64];
      std::snprintf(when, sizeof when, "after %.1f s of play", played);
      window.once_more("window_pictures", when);
      clicked = t;
    } else if (t > clicked + 1.0) {
      window.press_left();
      clicked = t;
    }
  }
  busy = false;
  if (burner.joinable()) burner.join();
  done = true;
  pixel_reader.join();
  const int status = window.end_run();
  log_reader.join();

  // Each stretch of play, less its first and last half second (the game starting, the disc
  // hit), counted on both sides.
  double span = 0;
  double made = 0, shown = 0, blank_count = 0;
  std::vector<double> gaps, read_gaps;
  for (std::size_t i = 0; i < blanks.size();) {
    std::size_t end = i;
    while (end < blanks.size() && blanks[end].play == blanks[i].play) ++end;
    const double from = blanks[i].t + 0.5, to = blanks[end - 1].t - 0.5;
    if (blanks[i].play && to > from) {
      span += to - from;
      for (std::size_t k = i; k < end; ++k) {
        if (blanks[k].t < from || blanks[k].t >= to) continue;
        ++blank_count;
        made += blanks[k].new_look;
      }
      double before = -1;
      for (double c : changes) {
        if (c < from || c >= to) continue;
        ++shown;
        if (before >= 0) gaps.push_back((c - before) * 1e3);
        before = c;
      }
      for (std::size_t k = 1; k < reads.size(); ++k)
        if (reads[k] >= from && reads[k] < to) read_gaps.push_back((reads[k] - reads[k - 1]) * 1e3);
    }
    i = end;
  }
  if (span <= 0) {
    std::fprintf(stderr, "window_pictures: no play long enough to count\n");
    return 1;
  }
  const int games = window.more_games() + 1;
  std::printf("play counted          %.1f s in %d game%s%s\n", span, games, games == 1 ? "" : "s",
              load ? ", pemi2 on a busy core" : "");
  std::printf("blanks per second     %.2f (machine %.2f)\n", blank_count / span, pc98::kRefreshHz);
  std::printf("pictures made         %.2f per s (a new page, palette or text)\n", made / span);
  std::printf("pictures shown        %.2f per s\n", shown / span);
  std::printf("between pictures      median %.1f ms, p99 %.1f ms, max %.1f ms\n",
              quantile(gaps, 0.5), quantile(gaps, 0.99), quantile(gaps, 1.0));
  std::printf("reads of the window   %.0f per s, longest gap %.1f ms\n",
              static_cast<double>(read_gaps.size()) / span, quantile(read_gaps, 1.0));
  std::printf("exit status           %d\n", status);
  return status == 0 ? 0 : 1;
}
