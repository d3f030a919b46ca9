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
#include "png_writer.h"
#include "real_time_display.h"
#include "screenshot_file.h"
#include "sdl_input.h"
#include "sdl_presenter.h"
#include "user_folders.h"
#include "window_title.h"

namespace host {
namespace {

constexpr Uint32 kNoteMilliseconds = 4000;  // how long the title shows a note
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
    window_ = SDL_CreateWindow(kGameTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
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
    update_title();
    restart_pacing();
    return true;
  }

  void use_watching_keys() override { mouse_->use_watching_keys(); }

  void tell(const std::string& note) override {
    note_ = note;
    note_until_ = SDL_GetTicks() + kNoteMilliseconds;
    update_title();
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
    presenter_->take(pixels);
    presenter_->draw(!mouse_->captured());
  }

  bool captured() const override { return mouse_->captured(); }
  bool double_speed() const override { return mouse_->speed_held(); }

  bool take_events() override {
    for (SDL_Event event; SDL_PollEvent(&event);) handle(event);
    if (note_until_ && !note_left()) update_title();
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

  // Waits for events while paused, the picture dimmed with the note over it.
  bool wait_for_capture() override {
    update_title();
    presenter_->draw(true);
    while (open_ && !mouse_->captured()) {
      SDL_Event event;
      const int note = note_left();
      if (SDL_WaitEventTimeout(&event, note ? note : -1)) handle(event);
      if (note_until_ && !note_left()) update_title();
    }
    update_title();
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
          presenter_->draw(!mouse_->captured());
        }
        break;
      default:
        break;
    }
    if (paused_shown_ != !mouse_->captured() || (note_until_ && !note_left())) update_title();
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
    const std::vector<std::uint8_t> shown = presenter_->shown_rgb();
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

  void update_title() {
    if (note_until_ && !note_left()) note_until_ = 0;
    paused_shown_ = !mouse_->captured();
    SDL_SetWindowTitle(window_,
                       window_title(paused_shown_, note_until_ ? note_ : std::string()).c_str());
  }

  const int shown_height_;
  SDL_Window* window_ = nullptr;
  std::optional<Presenter> presenter_;
  std::optional<MouseCapture> mouse_;
  bool open_ = true;
  bool paused_shown_ = false;
  std::string note_;
  Uint32 note_until_ = 0;
};

}  // namespace

std::unique_ptr<LiveDisplay> open_sdl_display(int scale, bool fullscreen, bool four_by_three,
                                              std::string& error) {
  auto display = std::make_unique<SdlDisplay>(four_by_three ? kFourByThreeHeight : kSquareHeight);
  if (!display->open(scale, fullscreen, error)) return nullptr;
  return display;
}

}  // namespace host
