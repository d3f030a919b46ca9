// The window's start, measured for real on a private X server: from starting the process to
// the first blank's line of the frame log, which comes once the first picture has been shown
// and its blank waited for (so one period, 17.7 ms, after the picture). Not a test: it prints
// the fastest and the median of several starts.
//
//   window_start [--runs=N] [--size=1x|2x]   (default 9 runs at 1x)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/headless_run.h"
#include "support/x_display.h"
#include "window_sizes.h"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds from the start of pemi2 to its first frame-log line; negative if none came.
double first_line_ms(const xtest::VirtualDisplay& display, const headless::Sandbox& sandbox,
                     const bench_window::Size& size) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return -1;
  std::vector<std::string> args = {PEMI2_BINARY, "--frame-log=-", "--data-dir=.", "--until=2"};
  args.insert(args.end(), size.args.begin(), size.args.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string dir = sandbox.dir().string();
  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("DISPLAY", display.name().c_str(), 1);
    dup2(pipe_ends[1], 1);
    close(pipe_ends[0]);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipe_ends[1]);
  double took = -1;
  char byte = 0;
  while (read(pipe_ends[0], &byte, 1) == 1) {
    if (byte == '\n' && took < 0)
      took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  close(pipe_ends[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return took;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 9;
  const bench_window::Size* size = &bench_window::sizes().front();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--runs=", 0) == 0) {
      runs = std::stoi(arg.substr(7));
    } else if (arg.rfind("--size=", 0) == 0 && bench_window::size_named(arg.substr(7)) &&
               !bench_window::size_named(arg.substr(7))->fill_screen) {
      size = bench_window::size_named(arg.substr(7));
    } else {
      std::fprintf(stderr, "usage: window_start [--runs=N] [--size=1x|2x]\n");
      return 2;
    }
  }
  const std::string missing = xtest::missing_tools();
  if (!missing.empty()) {
    std::fprintf(stderr, "window_start needs %s (scripts/setup.sh --test)\n", missing.c_str());
    return 1;
  }
  xtest::VirtualDisplay display(size->screen_w, size->screen_h);
  headless::Sandbox sandbox;
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const double ms = first_line_ms(display, sandbox, *size);
    if (ms >= 0) times.push_back(ms);
  }
  if (times.empty()) {
    std::fprintf(stderr, "window_start: no run logged a blank\n");
    return 1;
  }
  std::sort(times.begin(), times.end());
  std::printf(
      "%-10s %zu starts, to the first blank's line: fastest %.1f ms, median %.1f ms, slowest %.1f "
      "ms\n",
      size->name.c_str(), times.size(), times.front(), times[times.size() / 2], times.back());
  return 0;
}
