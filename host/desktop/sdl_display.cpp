#include "sdl_display.h"

#include <SDL.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <thread>
#include <vector>

#include "machine/video_memory.h"
#include "pause_note.h"
#include "picture/picture.h"
#include "png_writer.h"
#include "real_time_display.h"
#include "screenshot_file.h"
#include "sdl_input.h"
#include "sdl_presenter.h"
#include "user_folders.h"

namespace host {
namespace {

constexpr const char* kWindowTitle = "PEMIROKU 2 -Sink or Swim-";  // as the menus name it
constexpr Uint32 kNoteMilliseconds = 2500;  // how long a note shows on the picture
constexpr double kEventSlack = 0.002;       // wait for events until this close to the blank

class SdlDisplay : public RealTimeDisplay {
 public:
  explicit SdlDisplay(int shown_height)
      : RealTimeDisplay(SDL_GetPerformanceFrequency(), Presenter::kLayout),
        shown_height_(shown_height) {}
  ~SdlDisplay() override {
    presenter_.reset();
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  bool open(int scale, bool fullscreen, std::string& error) {
    // Xlib passes a UTF-8 title on only under a UTF-8 character type; numbers and the rest
    // keep the C locale.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      error = std::string("cannot start SDL: ") + SDL_GetError();
      return false;
    }
    if (!has_screen()) {
      error = "no window can be made: no X11 or Wayland display can be reached";
      return false;
    }
    if (scale == 0) scale = fitting_scale();
    window_ = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               pc98::VideoMemory::kWidth * scale, shown_height_ * scale,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (!window_) {
      error = std::string("cannot open the window: ") + SDL_GetError();
      return false;
    }
    presenter_.emplace(shown_height_);
    if (!presenter_->open(window_, error)) return false;
    // Shown only now: a GL renderer makes SDL create the window anew, and a window seen
    // before that would vanish under whoever found it (a window manager, a test, xdotool).
    SDL_ShowWindow(window_);
    mouse_.emplace(window_, input_latch());
    if (fullscreen) toggle_fullscreen();
    update_geometry();
    restart_pacing();
    return true;
  }

  // A run that plays a script starts as soon as the window has the focus.
  void play_script() override {
    RealTimeDisplay::play_script();
    mouse_->capture_at_focus();
  }

  void tell(const std::string& note) override {
    note_ = host_note(note);
    note_until_ = SDL_GetTicks() + kNoteMilliseconds;
    if (shown_) show(shown_);
  }

 private:
  std::uint64_t now() const override { return SDL_GetPerformanceCounter(); }

  // Sleeps and wakes for the window's events as they come, so an idle window costs next to
  // nothing.
  bool wait_until(std::uint64_t due) override {
    const double tick_seconds = 1.0 / static_cast<double>(SDL_GetPerformanceFrequency());
    for (std::uint64_t t = now(); t < due && open_; t = now()) {
      const double left = static_cast<double>(due - t) * tick_seconds;
      SDL_Event event;
      if (left > kEventSlack) {
        // Whole milliseconds, cut short so that the last stretch is slept precisely.
        if (SDL_WaitEventTimeout(&event, static_cast<int>((left - kEventSlack) * 1000.0) + 1)) {
          handle(event);
        }
      } else if (SDL_PollEvent(&event)) {
        handle(event);
      } else {
        std::this_thread::sleep_for(std::chrono::duration<double>(left));
      }
    }
    return open_;
  }

  void show(const std::uint8_t* pixels) override {
    shown_ = pixels;
    presenter_->take(with_note(pixels));
    presenter_->draw(covered_);
  }

  // The picture with the note over it on a copy of the host's own, while a note shows; two
  // copies in turn, so that the one handed over last stays as it is.
  const std::uint8_t* with_note(const std::uint8_t* pixels) {
    if (!note_until_) return pixels;
    std::vector<std::uint32_t>& copy = noted_[next_noted_];
    next_noted_ ^= 1;
    const auto* words = reinterpret_cast<const std::uint32_t*>(pixels);
    copy.assign(words, words + pc98::kPictureWidth * pc98::kPictureHeight);
    put_note_at_top(note_, copy.data());
    return reinterpret_cast<const std::uint8_t*>(copy.data());
  }

  // Once the note's time is up, the picture again without it.
  void end_note_when_due() {
    if (!note_until_ || note_left()) return;
    note_until_ = 0;
    if (shown_) show(shown_);
  }

  bool captured() const override { return mouse_->captured(); }

  bool take_events() override {
    for (SDL_Event event; SDL_PollEvent(&event);) handle(event);
    end_note_when_due();
    mouse_->collect();
    return open_;
  }

  // SDL falls back on a video driver without a screen when it finds no display; a window
  // there would run the game unseen. Chosen on purpose through SDL_VIDEODRIVER, it stands.
  static bool has_screen() {
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool screenless =
        driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    return !screenless || std::getenv("SDL_VIDEODRIVER");
  }

  int fitting_scale() const {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    // Room for the title bar and the frame that the window manager adds.
    return whole_scale_fitting(usable.w - 32, usable.h - 64, shown_height_);
  }

  bool wait_for_capture() override { return wait_covered(pause_note()); }
  bool wait_for_start() override { return wait_covered(start_card()); }

  // Waits for events until the mouse is captured, the picture dimmed with `note` over it.
  bool wait_covered(NotePicture note) {
    presenter_->set_note(std::move(note));
    covered_ = true;
    presenter_->draw(true);
    while (open_ && !mouse_->captured()) {
      SDL_Event event;
      const int note_ms = note_left();
      if (SDL_WaitEventTimeout(&event, note_ms ? note_ms : -1)) handle(event);
      end_note_when_due();
    }
    covered_ = false;
    if (open_) presenter_->draw(false);
    return open_;
  }

  void handle(const SDL_Event& event) {
    mouse_->handle(event);
    switch (event.type) {
      case SDL_QUIT:
        open_ = false;
        break;
      case SDL_KEYDOWN:
        if (event.key.keysym.sym == SDLK_RETURN && (event.key.keysym.mod & KMOD_ALT)) {
          toggle_fullscreen();
        }
        if (event.key.keysym.sym == SDLK_F12 && !event.key.repeat) save_screenshot();
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            event.window.event == SDL_WINDOWEVENT_EXPOSED) {
          update_geometry();
          presenter_->draw(covered_);
        }
        break;
      default:
        break;
    }
  }

  void update_geometry() {
    int window_w = 0, window_h = 0, output_w = 0, output_h = 0;
    SDL_GetWindowSize(window_, &window_w, &window_h);
    presenter_->output_size(output_w, output_h);
    mouse_->set_geometry(window_w, window_h, output_w, output_h,
                         fit_picture(output_w, output_h, shown_height_));
  }

  void toggle_fullscreen() {
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    update_geometry();
  }

  void save_screenshot() {
    std::string error;
    const std::string folder = pictures_directory();
    const auto path = make_directories(folder, 0777, error)
                          ? claim_screenshot_path(folder, std::time(nullptr), error)
                          : std::nullopt;
    const std::vector<std::uint8_t> shown = shown_rgb();
    if (path && !shown.empty() &&
        !write_png_rgb(*path, shown.data(), pc98::VideoMemory::kWidth, pc98::VideoMemory::kHeight,
                       error)) {
      std::remove(path->c_str());
    }
    tell(error.empty() ? "saved " + path.value_or("") : error);
  }

  // Milliseconds until the note in the title goes; 0 when there is none.
  int note_left() const {
    if (!note_until_) return 0;
    const Uint32 now = SDL_GetTicks();
    return SDL_TICKS_PASSED(now, note_until_) ? 0 : static_cast<int>(note_until_ - now);
  }

  // The machine's picture shown last as R G B, without the host's notes; empty before one.
  std::vector<std::uint8_t> shown_rgb() const {
    std::vector<std::uint8_t> rgb;
    if (!shown_) return rgb;
    rgb.reserve(pc98::kPictureBytes);
    const auto* words = reinterpret_cast<const std::uint32_t*>(shown_);
    for (int i = 0; i < pc98::kPictureWidth * pc98::kPictureHeight; ++i) {
      rgb.insert(rgb.end(),
                 {static_cast<std::uint8_t>(words[i] >> 16),
                  static_cast<std::uint8_t>(words[i] >> 8), static_cast<std::uint8_t>(words[i])});
    }
    return rgb;
  }

  const int shown_height_;
  SDL_Window* window_ = nullptr;
  std::optional<Presenter> presenter_;
  std::optional<MouseCapture> mouse_;
  bool open_ = true;
  bool covered_ = false;  // dimmed with a note over it: paused, or waiting for the start
  const std::uint8_t* shown_ = nullptr;  // the machine's picture shown last
  NotePicture note_;
  Uint32 note_until_ = 0;
  std::vector<std::uint32_t> noted_[2];
  int next_noted_ = 0;
};

}  // namespace

std::unique_ptr<LiveDisplay> open_sdl_display(int scale, bool fullscreen, bool four_by_three,
                                              std::string& error) {
  auto display = std::make_unique<SdlDisplay>(four_by_three ? kFourByThreeHeight : kSquareHeight);
  if (!display->open(scale, fullscreen, error)) return nullptr;
  return display;
}

}  // namespace host
