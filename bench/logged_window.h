// pemi2 in a window at one of the benchmarks' sizes on a private X server, in a sandbox, its
// frame log coming through a pipe so that each line can be stamped as it arrives.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/headless_run.h"
#include "support/start_card.h"
#include "support/x_display.h"
#include "window_sizes.h"

namespace bench_window {

class LoggedWindow {
 public:
  explicit LoggedWindow(const Size& size)
      : display(size.screen_w, size.screen_h),
        fifo_(make_fifo(sandbox)),
        run(display, sandbox, arguments(size)) {
    if (!run.window().empty()) fill_screen(size, display, run);
  }

  // The player's click at the card over the held first frame, which starts play; false when
  // no card came. Called once the frame log is being read: it comes through a pipe, and a
  // program whose pipe is full never reaches the card.
  bool click_to_start() {
    return xtest::click_at_start_card(display, run, std::chrono::seconds(60));
  }

  // The left button at the results, held over a few polls as a hand holds it: the next game.
  // A ball may end a game at any moment, however long the measure takes on this machine, so a
  // benchmark goes on in the next one, and says so on standard error.
  void once_more(const char* program, const std::string& when) {
    ++games_;
    std::fprintf(stderr, "%s: the game ended at a ball %s: again in a new game\n", program,
                 when.c_str());
    press_left();
  }
  // The button once more, for results that a click did not leave.
  void press_left() { display.run({"xdotool", "mousedown", "1", "sleep", "0.1", "mouseup", "1"}); }
  // Games started after the first.
  int more_games() const { return games_; }

  // Closes the window and waits for the program to end, ending it if it does not in time (so
  // that the frame log's reader sees the pipe close); its exit status.
  int end_run() {
    display.close_window(run.window());
    const int status = run.wait_exit();
    if (status != -1) return status;
    kill(run.pid(), SIGKILL);
    return run.wait_exit();
  }

  // Hands over each blank's line of the frame log as it comes, until the program ends.
  void read_blanks(const std::function<void(const std::string&)>& blank) const {
    const int fd = open(fifo_.c_str(), O_RDONLY);
    std::string pending;
    char buffer[65536];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
      pending.append(buffer, static_cast<std::size_t>(got));
      for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (line.rfind("{\"v\":", 0) == 0) blank(line);
      }
    }
    close(fd);
  }

  xtest::VirtualDisplay display;
  headless::Sandbox sandbox;

 private:
  static std::string make_fifo(const headless::Sandbox& sandbox) {
    sandbox.write("PEMI2.DAT", "99999999.000000");  // no new best score to save on the way
    const std::string path = (sandbox.dir() / "window-frames.jsonl").string();
    mkfifo(path.c_str(), 0600);
    return path;
  }
  static std::vector<std::string> arguments(const Size& size) {
    std::vector<std::string> args = {"--time=7"};
    args.insert(args.end(), size.args.begin(), size.args.end());
    return args;
  }

  std::string fifo_;
  int games_ = 0;

 public:
  xtest::WindowRun run;
};

}  // namespace bench_window
