/*
 * Starts a private Xvfb server, runs command-line X tools and the program under test against it,
 * and turns their output into values a test can check. VirtualDisplay owns the server process; its
 * run() starts a tool and collects its output, which capture, geometry and title then read.
 * WindowRun must not outlive the display it refers to: it starts the program in the sandbox, finds
 * its window through that display, and follows progress by rereading the frame log. Child
 * processes are reaped with waitpid, and slow conditions are polled through wait_until.
 */
#include "support/x_display.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace xtest {
namespace fs = std::filesystem;

namespace {

// Splits PATH at the colons and skips empty entries, so the current directory is not searched. An
// unset PATH falls back to two usual directories.
bool on_path(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (!dir.empty() && access((fs::path(dir) / tool).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// A file that cannot be opened reads as an empty string, so callers may poll for a log that does
// not exist yet.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The pointers lead into the strings of args, which must stay alive and unchanged until exec; the
// closing null is what exec takes as the end of the list.
std::vector<char*> argv_of(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// The casts to unsigned char keep bytes from 80h up from being sign-extended over the higher
// bytes. Bounds are the caller's duty: four bytes must exist from at.
std::uint32_t big_endian(const std::string& data, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(data[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 3]));
}

// Counts the zero bits below the mask's lowest set bit: FF0000h gives 16. The test of mask itself
// ends the loop for a zero mask, which gives 0.
int shift_of(std::uint32_t mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// An xwd dump of a 24-bit screen, 24 or 32 bits a pixel.
Image parse_xwd(const std::string& data) {
  // A hundred bytes hold 25 four-byte fields, so the header reads below, the last being field 19
  // at bytes 76 to 79, stay inside the data.
  if (data.size() < 100) throw std::runtime_error("xwd gave no picture");
  auto field = [&](int n) { return big_endian(data, static_cast<std::size_t>(n) * 4); };
  const std::uint32_t header = field(0), width = field(4), height = field(5);
  const std::uint32_t byte_order = field(7), bits = field(11), line = field(12);
  const std::uint32_t red = field(14), green = field(15), blue = field(16), colours = field(19);
  if (bits != 24 && bits != 32) throw std::runtime_error("xwd: not 24 or 32 bits a pixel");
  const std::size_t bytes = bits / 8;
  // The pixels follow the header and a colour map of 12 bytes an entry: 256 colours put them 3072
  // bytes after the header.
  const std::size_t start = header + colours * 12;
  if (data.size() < start + static_cast<std::size_t>(line) * height)
    throw std::runtime_error("xwd: picture cut short");
  // TrueColor pixels hold the colour; DirectColor ones index the dumped colour map per channel.
  const bool direct = field(13) == 5;
  // With p 336699h and the green mask FF00h the value is 66h, or 102. A TrueColor dump returns
  // that as it is; a DirectColor one looks up entry 102, and a value beyond the map is returned
  // unmapped.
  auto channel = [&](std::uint32_t p, std::uint32_t mask, int which) -> std::uint32_t {
    const std::uint32_t value = (p & mask) >> shift_of(mask);
    if (!direct || value >= colours) return value;
    // An entry begins with a four-byte pixel number, then red, green and blue at two bytes each.
    // Green of entry 102 thus lies at header + 1224 + 4 + 2.
    const std::size_t entry = header + value * 12 + 4 + static_cast<std::size_t>(which) * 2;
    return static_cast<unsigned char>(data[entry]);  // the top byte of the 16-bit intensity
  };
  Image image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.rgb.resize(static_cast<std::size_t>(width) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Rows are line bytes apart, not width * bytes, since the server may pad them.
      const std::size_t at = start + static_cast<std::size_t>(y) * line + x * bytes;
      std::uint32_t p = 0;
      for (std::size_t i = 0; i < bytes; ++i) {
        const auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + i]));
        // The bytes 99 66 33 00 with the low byte first make 00336699h; in the other order the
        // first byte gets the highest shift.
        p |= byte << (8 * (byte_order == 0 ? i : bytes - 1 - i));  // 0: LSB first
      }
      image.rgb[static_cast<std::size_t>(y) * width + x] =
          channel(p, red, 0) << 16 | channel(p, green, 1) << 8 | channel(p, blue, 2);
    }
  }
  return image;
}

}  // namespace

std::string missing_tools() {
  std::string missing;
  for (const char* tool : {"Xvfb", "xdotool", "xwd"}) {
    if (!on_path(tool)) missing += std::string(missing.empty() ? "" : ", ") + tool;
  }
  return missing;
}

// The condition is tested before the clock, so one that already holds succeeds even with a zero
// timeout. The clock is read between calls, so a slow done() can overrun the limit.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto give_up = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

Spot find_colour(const Image& image, std::uint32_t colour, int x, int y, int w, int h) {
  Spot spot;
  double sum_x = 0, sum_y = 0;
  // The rectangle is clipped to the image and excludes its right and bottom edges. Matches in
  // columns 10 to 13 give a centre of 11.5; no match leaves count and centre at zero.
  for (int row = std::max(y, 0); row < std::min(y + h, image.height); ++row) {
    for (int col = std::max(x, 0); col < std::min(x + w, image.width); ++col) {
      if (image.at(col, row) != colour) continue;
      ++spot.count;
      sum_x += col;
      sum_y += row;
    }
  }
  if (spot.count) {
    spot.x = sum_x / static_cast<double>(spot.count);
    spot.y = sum_y / static_cast<double>(spot.count);
  }
  return spot;
}

VirtualDisplay::VirtualDisplay(int width, int height) {
  int ready[2];
  if (pipe(ready) != 0) throw std::runtime_error("pipe failed");
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  // -noreset: the server would otherwise reset when one run's window goes, and a run that
  // connects during the reset loses its window.
  std::vector<std::string> args = {"Xvfb",      "-displayfd", std::to_string(ready[1]),
                                   "-screen",   "0",          screen,
                                   "-nolisten", "tcp",        "-noreset"};
  // The pipe's write end stays open across exec under the same number, the one already given to
  // -displayfd.
  server_ = fork();
  if (server_ == 0) {
    close(ready[0]);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execvp("Xvfb", argv_of(args).data());
    // _exit skips the exit handlers and the flushing of buffers copied from the test process.
    _exit(127);
  }
  // With this copy left open, a server that died early would never show as end of file, and the
  // loop below would sit out its whole poll timeout.
  close(ready[1]);
  // The server writes its display number once it takes connections.
  std::string number;
  pollfd waiting{ready[0], POLLIN, 0};
  // The number may arrive in pieces, so reading goes on until the newline that completes it. The
  // 20 seconds apply to each wait, not to the sum.
  while (number.find('\n') == std::string::npos && poll(&waiting, 1, 20000) > 0) {
    char buffer[16];
    const ssize_t got = read(ready[0], buffer, sizeof buffer);
    if (got <= 0) break;
    number.append(buffer, static_cast<std::size_t>(got));
  }
  close(ready[0]);
  if (number.find('\n') == std::string::npos) throw std::runtime_error("Xvfb did not start");
  name_ = ':';
  name_ += number.substr(0, number.find('\n'));
}

// The check keeps a failed fork's -1 away from kill, where it would mean every process the user
// may signal. Waiting reaps the server.
VirtualDisplay::~VirtualDisplay() {
  if (server_ > 0) {
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
  }
}

// Output goes to a temporary file instead of a pipe, so a large screen dump cannot fill a pipe and
// block the tool while this process waits for it. A result of 127 can mean the tool did not start;
// -1 means it did not exit normally.
int VirtualDisplay::run(const std::vector<std::string>& argv, std::string* out) const {
  char pattern[] = "/tmp/pemi2-x-XXXXXX";
  const int out_fd = mkstemp(pattern);
  std::vector<std::string> args = argv;
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("DISPLAY", name_.c_str(), 1);
    dup2(out_fd, 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execvp(args[0].c_str(), argv_of(args).data());
    _exit(127);
  }
  close(out_fd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (out) *out = slurp(pattern);
  unlink(pattern);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Image VirtualDisplay::capture(const std::string& window) const {
  // xwd gives nothing when the window is being reconfigured at that instant (a resize the
  // test has just asked for); a window that is really gone gives nothing every time.
  std::string dump;
  int status = 0;
  for (int attempt = 0; attempt < 20; ++attempt) {
    dump.clear();
    // Success is judged by the dump's size, with the same 100-byte floor as parse_xwd; the status
    // serves the error message alone.
    status = window.empty() ? run({"xwd", "-root", "-silent"}, &dump)
                            : run({"xwd", "-id", window, "-silent"}, &dump);
    if (dump.size() >= 100) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (dump.size() < 100) {
    throw std::runtime_error("xwd gave no picture of " + (window.empty() ? "the screen" : window) +
                             " (status " + std::to_string(status) + ")");
  }
  return parse_xwd(dump);
}

// Reads lines such as WIDTH=640 and passes over other keys. Nothing checks the tool's status, so a
// window it cannot find leaves whatever was not printed at zero.
Geometry VirtualDisplay::geometry(const std::string& window) const {
  std::string text;
  run({"xdotool", "getwindowgeometry", "--shell", window}, &text);
  Geometry g;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") g.x = value;
    if (key == "Y") g.y = value;
    if (key == "WIDTH") g.width = value;
    if (key == "HEIGHT") g.height = value;
  }
  return g;
}

// The text is returned as printed, including any line end the tool writes.
std::string VirtualDisplay::title(const std::string& window) const {
  std::string text;
  run({"xdotool", "getwindowname", window}, &text);
  return text;
}

// A window that has already gone (the program ended first) is closed as far as the test is
// concerned: Xlib's default handler would end the whole test process over it.
namespace {
int ignore_x_error(Display*, XErrorEvent*) { return 0; }
}  // namespace

void VirtualDisplay::close_window(const std::string& window) const {
  Display* x = XOpenDisplay(name_.c_str());
  if (!x) throw std::runtime_error("cannot reach " + name_);
  // The handler is shared by the whole process, hence the restoring at the end.
  const auto previous = XSetErrorHandler(ignore_x_error);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = std::stoul(window);
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(x, event.xclient.window, False, NoEventMask, &event);
  // Errors arrive asynchronously. This round trip brings in one caused by the event while the
  // ignoring handler is still set.
  XSync(x, False);
  XCloseDisplay(x);
  XSetErrorHandler(previous);
}

WindowRun::WindowRun(const VirtualDisplay& display, const headless::Sandbox& sandbox,
                     const std::vector<std::string>& args,
                     const std::vector<std::string>& environment)
    : display_(display),
      log_(sandbox.dir() / "window-frames.jsonl"),
      out_(sandbox.dir() / "window-stdout.txt"),
      err_(sandbox.dir() / "window-stderr.txt") {
  // The game plays in the sandbox, whatever it holds.
  std::vector<std::string> argv = {PEMI2_BINARY, "--frame-log=" + log_.string(), "--data-dir=."};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string dir = sandbox.dir().string();
  const int out_fd = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err_fd = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_ = fork();
  if (pid_ == 0) {
    // The environment is changed after the fork, so the test process keeps its own.
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("XDG_PICTURES_DIR", dir.c_str(), 1);
    // Under the sanitizers: the system's desktop libraries (D-Bus, X drivers) leave blocks
    // behind at exit that are none of ours; the headless runs check our own for leaks.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Appended last, so that it overrides an earlier detect_leaks in the same variable.
    setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
    headless::speak_english_unless_told();
    // These come last and overwrite, so a test can replace even DISPLAY. The split is at the first
    // equals sign: A=b=c sets A to b=c. An entry needs that sign.
    for (const std::string& variable : environment) {
      const auto equals = variable.find('=');
      setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
    }
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    // The data directory argument is relative, so this must precede exec. Status 126 tells a
    // failed chdir from a failed exec, 127.
    if (chdir(dir.c_str()) != 0) _exit(126);
    execv(argv[0].c_str(), argv_of(argv).data());
    _exit(127);
  }
  close(out_fd);
  close(err_fd);
}

// Once wait_exit has reaped the process, its number may belong to another one, so it must not be
// signalled again.
WindowRun::~WindowRun() {
  if (status_ == -1 && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// The first id found is kept for later calls. A search that times out leaves it empty, so the next
// call searches again.
const std::string& WindowRun::window() {
  if (!window_.empty()) return window_;
  wait_until([&] {
    std::string ids;
    display_.run({"xdotool", "search", "--onlyvisible", "--class", "pemi2"}, &ids);
    window_ = ids.substr(0, ids.find('\n'));
    return !window_.empty();
  });
  return window_;
}

const std::string& WindowRun::window_anew() {
  window_.clear();
  return window();
}

std::vector<headless::Frame> WindowRun::frames(headless::Ending* ending) const {
  std::string text = slurp(log_);
  // The program may be in the middle of writing a line. Cutting after the last newline keeps the
  // parser from half a record; without a newline nothing is left.
  text.resize(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);  // whole lines
  headless::Ending ignored;
  return headless::parse_frame_log(text, ending ? *ending : ignored);
}

long long WindowRun::last_vblank() const {
  const auto all = frames();
  return all.empty() ? -1 : all.back().v;
}

// Each poll rereads the log from its start. The needle must lie within one row of text, and -1
// means it did not appear in time.
long long WindowRun::wait_for_text(const std::string& needle, long long from) const {
  long long found = -1;
  wait_until([&] {
    for (const headless::Frame& frame : frames()) {
      if (frame.v < from) continue;
      for (const std::string& row : frame.text) {
        if (row.find(needle) != std::string::npos) {
          found = frame.v;
          return true;
        }
      }
    }
    return false;
  });
  return found;
}

// A process can be reaped once, so its status is stored and returned to later callers. Death by
// signal gives 128 plus its number: SIGKILL, 9, gives 137.
int WindowRun::wait_exit(std::chrono::milliseconds timeout) {
  if (status_ != -1) return status_;
  wait_until(
      [&] {
        int status = 0;
        // WNOHANG makes waitpid return 0 while the process still runs, which leaves the timing to
        // wait_until.
        if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
      },
      timeout);
  return status_;
}

// Reads the file as it stands, so a call during the run gives what has been written so far.
std::string WindowRun::standard_output() const { return slurp(out_); }
std::string WindowRun::standard_error() const { return slurp(err_); }

}  // namespace xtest
