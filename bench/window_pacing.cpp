// The window's pacing, measured for real on a private X server: the mean vertical-blank period
// against the machine's, how much the periods spread, the CPU time the process and the X
// server take per second in play and at the results, and the process's memory in play. Not a
// test: it prints figures.
//
//   window_pacing [--seconds=N] [--size=1x|2x|1920x1080]
//     N seconds in all (default 40), half in play, half at the results; the window at 1x
//     unless told otherwise
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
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

// kStarting: before the first game and between games, in neither measure.
enum class Phase { kStarting, kPlay, kResults };

double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);  // utime, stime
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The private X server this program started (its only Xvfb child), or -1.
pid_t x_server() {
  DIR* proc = opendir("/proc");
  pid_t found = -1;
  for (dirent* entry; proc && (entry = readdir(proc));) {
    const std::string pid = entry->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream status("/proc/" + pid + "/status");
    std::string line, name;
    long parent = -1;
    while (std::getline(status, line)) {
      if (line.rfind("Name:", 0) == 0) name = line.substr(line.find_first_not_of(" \t", 5));
      if (line.rfind("PPid:", 0) == 0) parent = std::stol(line.substr(5));
    }
    if (name == "Xvfb" && parent == getpid()) found = static_cast<pid_t>(std::stol(pid));
  }
  if (proc) closedir(proc);
  return found;
}

// The process's resident memory now, in MiB.
double resident_mib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

struct Blank {
  long long v;
  double t;  // seconds since the start
};

}  // namespace

int main(int argc, char** argv) {
  double seconds = 40;
  const bench_window::Size* size = &bench_window::sizes().front();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--seconds=", 0) == 0) {
      seconds = std::stod(arg.substr(10));
    } else if (arg.rfind("--size=", 0) == 0 && bench_window::size_named(arg.substr(7))) {
      size = bench_window::size_named(arg.substr(7));
    } else {
      std::fprintf(stderr, "usage: window_pacing [--seconds=N] [--size=1x|2x|1920x1080]\n");
      return 2;
    }
  }
  const std::string missing = xtest::missing_tools();
  if (!missing.empty()) {
    std::fprintf(stderr, "window_pacing needs %s (scripts/setup.sh --test)\n", missing.c_str());
    return 1;
  }
  bench_window::LoggedWindow window(*size);
  xtest::VirtualDisplay& display = window.display;
  xtest::WindowRun& run = window.run;
  const Clock::time_point start = Clock::now();
  auto since_start = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };

  std::mutex lock;
  std::vector<Blank> blanks;
  std::atomic<Phase> phase{Phase::kStarting};  // what the frame log's text shows
  double play_from = -1;  // when play first began: the first frame is held until the click
  std::thread reader([&] {
    window.read_blanks([&](const std::string& line) {
      const double t = since_start();
      const std::lock_guard<std::mutex> hold(lock);
      blanks.push_back({std::stoll(line.substr(5)), t});
      if (line.find("GAME OVER") != std::string::npos) {
        phase = Phase::kResults;
      } else if (line.find("\"text\"") != std::string::npos &&
                 line.find("Score ") != std::string::npos) {
        if (play_from < 0) play_from = t;
        phase = Phase::kPlay;
      }
    });
  });
  if (!run.window().empty()) window.click_to_start();

  // In play for the first half (a new game as soon as one ends at a ball), then at the results.
  double spent[3] = {0, 0, 0}, cpu[3] = {0, 0, 0}, server_cpu[3] = {0, 0, 0}, rss_in_play = 0;
  const pid_t server = x_server();
  double last_t = since_start(), last_cpu = cpu_seconds(run.pid());
  double last_server = server > 0 ? cpu_seconds(server) : 0.0;
  bool to_results = false;
  double clicked = -1;  // when the left button last went to the results
  const double give_up = seconds * 3 + 60;
  while (spent[2] < seconds / 2 && since_start() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The results of a game that ended before the steer are between games.
    const Phase now = phase == Phase::kResults && !to_results ? Phase::kStarting : phase.load();
    const double t = since_start(), c = cpu_seconds(run.pid());
    const double sc = server > 0 ? cpu_seconds(server) : 0.0;
    spent[static_cast<int>(now)] += t - last_t;
    cpu[static_cast<int>(now)] += c - last_cpu;
    server_cpu[static_cast<int>(now)] += sc - last_server;
    last_t = t;
    last_cpu = c;
    last_server = sc;
    if (now == Phase::kPlay) rss_in_play = std::max(rss_in_play, resident_mib(run.pid()));
    if (spent[1] >= seconds / 2 && now == Phase::kPlay && !to_results) {
      // A whole picture's width to the left: into the border from wherever the disc is.
      display.run({"xdotool", "mousemove_relative", "--",
                   "-" + std::to_string(pc98::VideoMemory::kWidth), "0"});
      to_results = true;
    }
    // Once more, and again after a while if the results still show (a click the game missed).
    if (!to_results && phase == Phase::kResults && (clicked < 0 || t > clicked + 1.0)) {
      if (clicked < 0) {
        char when[64];
        std::snprintf(when, sizeof when, "after %.1f s of play", spent[1]);
        window.once_more("window_pacing", when);
      } else {
        window.press_left();
      }
      clicked = t;
    }
    if (phase == Phase::kPlay) clicked = -1;
  }
  const int status = window.end_run();
  reader.join();

  // Periods from a second into play (the window settling) to the end: the title and the
  // held first frame before the click are no measure of the pacing.
  std::vector<Blank> kept;
  for (const Blank& b : blanks)
    if (play_from >= 0 && b.t > play_from + 1.0) kept.push_back(b);
  if (kept.size() < 3) {
    std::fprintf(stderr, "window_pacing: too few blanks (%zu)\n", kept.size());
    return 1;
  }
  const double machine = 1.0 / pc98::kRefreshHz;
  const double mean =
      (kept.back().t - kept.front().t) / static_cast<double>(kept.back().v - kept.front().v);
  std::vector<double> periods;
  for (std::size_t i = 1; i < kept.size(); ++i) {
    if (kept[i].v == kept[i - 1].v + 1) periods.push_back(kept[i].t - kept[i - 1].t);
  }
  double sum_sq = 0;
  for (double p : periods) sum_sq += (p - mean) * (p - mean);
  std::sort(periods.begin(), periods.end());
  auto at = [&](double q) {
    return periods[static_cast<std::size_t>(q * static_cast<double>(periods.size() - 1))];
  };
  std::printf("blanks measured       %lld over %.1f s\n", kept.back().v - kept.front().v,
              kept.back().t - kept.front().t);
  std::printf("mean period           %.4f ms (machine %.4f ms, %+.4f %%)\n", mean * 1e3,
              machine * 1e3, (mean / machine - 1) * 100);
  std::printf("period spread         sd %.3f ms, p1 %.3f ms, p99 %.3f ms, max %.3f ms\n",
              std::sqrt(sum_sq / static_cast<double>(periods.size())) * 1e3, at(0.01) * 1e3,
              at(0.99) * 1e3, periods.back() * 1e3);
  const double play = spent[1] > 0 ? cpu[1] / spent[1] : 0.0;
  const double results = spent[2] > 0 ? cpu[2] / spent[2] : 0.0;
  std::printf("window                %s\n", size->name.c_str());
  std::printf("CPU in play           %.3f s per s, %.2f ms per refresh (over %.1f s)\n", play,
              play * 1e3 / pc98::kRefreshHz, spent[1]);
  std::printf("CPU at the results    %.3f s per s, %.2f ms per refresh (over %.1f s)\n", results,
              results * 1e3 / pc98::kRefreshHz, spent[2]);
  std::printf("X server CPU in play   %.3f s per s; at the results %.3f s per s\n",
              spent[1] > 0 ? server_cpu[1] / spent[1] : 0.0,
              spent[2] > 0 ? server_cpu[2] / spent[2] : 0.0);
  std::printf("resident in play      %.1f MiB at most\n", rss_in_play);
  std::printf("games in play         %d\n", window.more_games() + 1);
  std::printf("exit status           %d\n", status);
  return status == 0 ? 0 : 1;
}
