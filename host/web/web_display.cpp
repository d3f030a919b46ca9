#include "web_display.h"

#include <emscripten.h>

#include <vector>

#include "directory_watch.h"
#include "machine/vblank_clock.h"
#include "page.h"
#include "picture/picture.h"

namespace web {
namespace {

constexpr double kBlankMs = 1000.0 / pc98::kRefreshHz;
constexpr double kResyncAfterMs = 250.0;  // late by this much, the pacing starts afresh
constexpr unsigned kPausedPollMs = 50;

class CanvasDisplay : public WebDisplay {
 public:
  CanvasDisplay()
      : rgb_(pc98::kPictureBytes), rgba_(pc98::kPictureWidth * pc98::kPictureHeight * 4) {
    for (std::size_t i = 3; i < rgba_.size(); i += 4) rgba_[i] = 0xFF;
    restart_clock();
  }

  bool refresh(const pc98::Machine& machine, host::MouseEvent& input) override {
    // Behind the clock: leave this picture out so that the game keeps its speed.
    if (now() < due(blanks_ + 1)) present(machine);
    // The first blank after a save: the game has finished writing its files.
    if (files_.changed()) page_files_changed();
    hold_while_released();
    pace();
    const PageInput page = page_take_input();
    input.dx += page.dx;
    input.dy += page.dy;
    input.buttons = page.buttons;
    return true;
  }

  void present(const pc98::Machine& machine) override {
    pc98::render_picture(machine, machine.clock.vblank(), rgb_.data());
    for (std::size_t from = 0, to = 0; from < rgb_.size(); from += 3, to += 4) {
      rgba_[to] = rgb_[from];
      rgba_[to + 1] = rgb_[from + 1];
      rgba_[to + 2] = rgb_[from + 2];
    }
    page_show_picture(rgba_.data(), pc98::kPictureWidth, pc98::kPictureHeight);
  }

 private:
  double now() const { return page_now_ms() - epoch_ms_; }
  double due(std::uint64_t blank) const { return static_cast<double>(blank) * kBlankMs; }

  void restart_clock() {
    epoch_ms_ = page_now_ms();
    blanks_ = 0;
  }

  // While the player has released the mouse no blank passes: the game stands still, and
  // what the mouse did meanwhile is dropped.
  void hold_while_released() {
    if (page_captured()) return;
    page_set_state("paused");
    while (!page_captured()) emscripten_sleep(kPausedPollMs);
    page_take_input();
    page_set_state("running");
    restart_clock();
  }

  // Blanks are due at whole multiples of the refresh period on an absolute clock, so the
  // long-run rate is the machine's whatever the display's rate and the timers' jitter.
  void pace() {
    ++blanks_;
    const double late = now() - due(blanks_);
    if (late > kResyncAfterMs) {  // stalled (a busy page, a sleeping laptop): start afresh
      restart_clock();
      return;
    }
    if (late < 0) emscripten_sleep(static_cast<unsigned>(-late));
  }

  std::vector<std::uint8_t> rgb_, rgba_;
  DirectoryWatch files_{"."};
  double epoch_ms_ = 0;
  std::uint64_t blanks_ = 0;
};

}  // namespace

std::unique_ptr<WebDisplay> open_web_display() { return std::make_unique<CanvasDisplay>(); }

}  // namespace web
