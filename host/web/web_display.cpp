#include "web_display.h"

#include <emscripten.h>

#include <cmath>

#include "blank_pacer.h"
#include "directory_watch.h"
#include "live_picture.h"
#include "machine/video_memory.h"
#include "page.h"

namespace web {
namespace {

constexpr unsigned kPausedPollMs = 50;
constexpr int kBlanksPerFilesLook = 16;               // about a quarter of a second
constexpr std::uint64_t kTicksPerSecond = 1'000'000;  // the page's clock in microseconds

class CanvasDisplay : public host::LiveDisplay {
 public:
  CanvasDisplay() { pacer_.restart(now()); }

  bool refresh(const pc98::Machine& machine, host::MouseEvent& input) override {
    picture_.compose(machine);
    if (!pacer_.behind(now())) show_new_picture();
    // A few blanks after a save: the game has finished writing its files. Looking every blank
    // would cost the page more than anything else while the screen stands still.
    if (++blanks_unwatched_ >= kBlanksPerFilesLook) {
      blanks_unwatched_ = 0;
      if (files_.changed()) page_files_changed();
    }
    hold_while_released();
    pace();
    const PageInput page = page_take_input();
    input.dx += page.dx;
    input.dy += page.dy;
    input.buttons = page.buttons;
    return true;
  }

  // At the program's end the canvas is left showing what a DOS user saw after it (the title
  // and credit lines).
  void show_last(const pc98::Machine& machine) override {
    picture_.compose(machine);
    show_new_picture();
  }

 private:
  static std::uint64_t now() {
    return static_cast<std::uint64_t>(std::llround(page_now_ms() * 1000.0));
  }

  void show_new_picture() {
    if (const std::uint8_t* rgba = picture_.take()) {
      page_show_picture(rgba, pc98::VideoMemory::kWidth, pc98::VideoMemory::kHeight);
    }
  }

  // While the player has released the mouse no blank passes: the game stands still, and
  // what the mouse did meanwhile is dropped. The picture of the blank it stands at is shown
  // even when the pacer left it out (the first blank, after a long start-up).
  void hold_while_released() {
    if (page_captured()) return;
    show_new_picture();
    page_set_state("paused");
    while (!page_captured()) emscripten_sleep(kPausedPollMs);
    page_take_input();
    page_set_state("running");
    pacer_.restart(now());
  }

  void pace() {
    const std::uint64_t t = now();
    const std::uint64_t due = pacer_.next(t);
    if (due > t) emscripten_sleep(static_cast<unsigned>((due - t) / 1000));
  }

  host::LivePicture picture_{pc98::PixelLayout::kRgba32};  // as the canvas takes it, opaque
  DirectoryWatch files_{"."};
  int blanks_unwatched_ = 0;
  host::BlankPacer pacer_{kTicksPerSecond};
};

}  // namespace

std::unique_ptr<host::LiveDisplay> open_web_display() { return std::make_unique<CanvasDisplay>(); }

}  // namespace web
