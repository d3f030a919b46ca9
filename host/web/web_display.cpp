#include "web_display.h"

#include <emscripten.h>

#include <cmath>

#include "display/real_time_display.h"
#include "machine/video_memory.h"
#include "page.h"

namespace web {
namespace {

constexpr unsigned kPausedPollMs = 50;
constexpr std::uint64_t kTicksPerSecond = 1'000'000;  // the page's clock in microseconds

// The band the pause note goes in, clear of the disc and the results (page.css places it).
EM_JS(void, pemi2_set_note_band, (const char* band),
      { Module.page.setNoteBand(UTF8ToString(band)); });

// The live display's input, which the page's handlers fill (core_bridge.cpp); none before
// the display opens, as in a scripted run.
host::InputLatch* page_latch = nullptr;

// The page's canvas: its pictures RGBA as the canvas takes them, opaque; the waits sleep
// through Asyncify, and the page's handlers run meanwhile.
class CanvasDisplay : public host::RealTimeDisplay {
 public:
  CanvasDisplay() : RealTimeDisplay(kTicksPerSecond, pc98::PixelLayout::kRgba32) {
    restart_pacing();
    page_latch = &input_latch();
  }
  ~CanvasDisplay() override { page_latch = nullptr; }

 private:
  std::uint64_t now() const override {
    return static_cast<std::uint64_t>(std::llround(page_now_ms() * 1000.0));
  }

  bool wait_until(std::uint64_t due) override {
    const std::uint64_t t = now();
    if (due > t) emscripten_sleep(static_cast<unsigned>((due - t) / 1000));
    return true;
  }

  void show(const std::uint8_t* pixels) override {
    page_show_picture(pixels, pc98::VideoMemory::kWidth, pc98::VideoMemory::kHeight);
  }

  bool captured() const override { return page_captured(); }
  bool double_speed() const override { return page_speed_held(); }

  bool wait_for_capture(host::NoteBand band) override {
    pemi2_set_note_band(band == host::NoteBand::kTop ? "top" : "bottom");
    return wait_in_state("paused");
  }
  bool wait_for_start() override { return wait_in_state("start"); }

  // The page shows what `state` asks for over the picture until the mouse is captured.
  bool wait_in_state(const char* state) {
    page_set_state(state);
    while (!page_captured()) emscripten_sleep(kPausedPollMs);
    page_set_state("running");
    return true;
  }
};

}  // namespace

std::unique_ptr<host::LiveDisplay> open_web_display() { return std::make_unique<CanvasDisplay>(); }

host::InputLatch* live_input() { return page_latch; }

}  // namespace web
