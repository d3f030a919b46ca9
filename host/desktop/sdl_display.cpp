#include "sdl_display.h"

#include <SDL.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

#include "live_picture.h"
#include "machine/video_memory.h"
#include "png_writer.h"
#include "screenshot_file.h"
#include "sdl_input.h"
#include "sdl_pacing.h"
#include "sdl_presenter.h"
#include "user_folders.h"

namespace host {
namespace {

// The game's own title line, in UTF-8 (its gaps are ideographic spaces).
constexpr const char* kTitle = "ＰＥＭＩＲＯＫＵ　２　-Ｓink or Ｓwim-";
constexpr Uint32 kNoteMilliseconds = 4000;  // how long the title shows a note

class SdlDisplay : public LiveDisplay {
 public:
  explicit SdlDisplay(int shown_height) : shown_height_(shown_height) {}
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
    window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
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
    mouse_.emplace(window_);
    if (fullscreen) toggle_fullscreen();
    update_geometry();
    update_title();
    blanks_.restart();
    return true;
  }

  bool refresh(const pc98::Machine& machine, MouseEvent& input) override {
    // The page the game has just flipped to goes out at once, not after the wait: it is
    // what the monitor shows from this blank on, and the wait is the game's time to come.
    picture_.compose(machine);
    if (mouse_->captured() && !blanks_.behind() && show_new_picture()) presenter_->draw(false);
    blanks_.wait([this](const SDL_Event& event) { handle(event); });
    if (!open_) return false;
    if (!mouse_->captured()) {
      // Released: the machine stands still until a click brings the mouse back.
      show_new_picture();
      if (!pause()) return false;
      blanks_.restart();
      presenter_->draw(false);
    }
    for (SDL_Event event; SDL_PollEvent(&event);) handle(event);
    if (!open_) return false;
    if (note_until_ && !note_left()) update_title();
    mouse_->take(input);
    return true;
  }

  void tell(const std::string& note) override {
    note_ = note;
    note_until_ = SDL_GetTicks() + kNoteMilliseconds;
    update_title();
  }

 private:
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

  // Waits for events while paused; returns false if the window was closed.
  bool pause() {
    update_title();
    presenter_->draw(true);
    while (open_ && !mouse_->captured()) {
      SDL_Event event;
      const int note = note_left();
      if (SDL_WaitEventTimeout(&event, note ? note : -1)) handle(event);
      if (note_until_ && !note_left()) update_title();
    }
    update_title();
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
                         place_picture(output_w, output_h, shown_height_));
  }

  void toggle_fullscreen() {
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    update_geometry();
  }

  // Returns whether there was one.
  bool show_new_picture() {
    const std::uint8_t* rgb = picture_.take();
    if (rgb) presenter_->take(rgb);
    return rgb != nullptr;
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
    std::string title = kTitle;
    if (paused_shown_) title += " \u2014 paused \u2014 click to resume";
    if (note_until_) title += " \u2014 " + note_;
    SDL_SetWindowTitle(window_, title.c_str());
  }

  const int shown_height_;
  SDL_Window* window_ = nullptr;
  std::optional<Presenter> presenter_;
  std::optional<MouseCapture> mouse_;
  RealTimeBlanks blanks_;
  LivePicture picture_{Presenter::kLayout};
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
