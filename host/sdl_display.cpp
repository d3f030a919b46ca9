/*
 * Shows the machine in an SDL window, holds it to the refresh rate and collects the mouse. Each
 * refresh() stands for one vertical blank: it draws if the next blank is not yet due, waits until
 * it is, then drains SDL's events. epoch_ and blanks_ form the clock that both the drawing
 * decision and the wait go by, and captured_ decides whether mouse events count as input. open()
 * must have succeeded before the first refresh().
 */
#include "sdl_display.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "picture.h"
#include "vblank_clock.h"

namespace host {
namespace {

constexpr double kBlankSeconds = 1.0 / pc98::kRefreshHz;
constexpr double kResyncAfter = 0.25;  // seconds late before the pacing starts afresh

class SdlDisplay : public LiveDisplay {
 public:
  // Also runs after an open() that failed halfway, hence the checks. What was made last goes
  // first, and SDL itself at the end.
  ~SdlDisplay() override {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  bool open(int scale, bool fullscreen, std::string& error) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      error = std::string("cannot start SDL: ") + SDL_GetError();
      return false;
    }
    // SDL reads this hint when a texture is created, so it has to be set before the one below.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (scale == 0) scale = fitting_scale();
    window_ = SDL_CreateWindow("PEMIROKU 2 -Sink or Swim-", SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, pc98::kPictureWidth * scale,
                               pc98::kPictureHeight * scale,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    // Each step yields null when the one before it failed, so the single check of texture_ covers
    // all three and SDL_GetError() still tells of the step that failed.
    renderer_ = window_ ? SDL_CreateRenderer(window_, -1, 0) : nullptr;
    texture_ =
        renderer_ ? SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                      pc98::kPictureWidth, pc98::kPictureHeight)
                  : nullptr;
    if (!texture_) {
      error = std::string("cannot open the window: ") + SDL_GetError();
      return false;
    }
    // Square pixels, 16:10, whole multiples where they fit, letter-boxed.
    SDL_RenderSetLogicalSize(renderer_, pc98::kPictureWidth, pc98::kPictureHeight);
    SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
    if (fullscreen) toggle_fullscreen();
    rgb_.resize(pc98::kPictureBytes);
    // Taken last, so that the time spent opening the window does not count as being late.
    epoch_ = SDL_GetPerformanceCounter();
    return true;
  }

  bool refresh(const pc98::Machine& machine, MouseEvent& input) override {
    // Behind the clock (a slow display): leave this picture out so the game keeps its speed.
    if (now() < static_cast<double>(blanks_ + 1) * kBlankSeconds) present(machine);
    pace();
    return gather_input(input);
  }

 private:
  static int fitting_scale() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    // The division rounds down: with 1920 x 1080 usable and a 640 x 400 picture, 1888 / 640 and
    // 1016 / 400 both give 2. A desktop too small gives 0 or less, which is raised to 1.
    const int fit =
        std::min((usable.w - 32) / pc98::kPictureWidth, (usable.h - 64) / pc98::kPictureHeight);
    return std::max(fit, 1);
  }

  void present(const pc98::Machine& machine) {
    pc98::render_picture(machine, machine.clock.vblank(), rgb_.data());
    SDL_UpdateTexture(texture_, nullptr, rgb_.data(), pc98::kPictureWidth * 3);
    // The clear is what paints the letter-box bars black, as the copy covers only the picture's
    // own area.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }

  double now() const {
    return static_cast<double>(SDL_GetPerformanceCounter() - epoch_) /
           static_cast<double>(SDL_GetPerformanceFrequency());
  }

  // Blanks are due at whole multiples of the refresh period on an absolute clock, so the
  // long-run rate stays exact whatever the monitor and the scheduler do.
  void pace() {
    ++blanks_;
    const double due = static_cast<double>(blanks_) * kBlankSeconds;
    double late = now() - due;
    if (late > kResyncAfter) {  // stalled (window dragged, machine asleep): start afresh
      // Blanks missed in the stall are dropped rather than run off in a burst. A smaller delay
      // returns at once from the loop below, so the following blanks catch up.
      epoch_ = SDL_GetPerformanceCounter();
      blanks_ = 0;
      return;
    }
    while (late < 0) {
      // Sleeps short of the due time and spins through the rest, because SDL_Delay may overshoot:
      // 10.6 ms early sleeps 9 ms. The 2 ms bound also keeps the unsigned subtraction from
      // wrapping.
      if (late < -0.002) SDL_Delay(static_cast<Uint32>(-late * 1000.0) - 1);
      late = now() - due;
    }
  }

  void set_captured(bool captured) {
    captured_ = captured;
    SDL_SetRelativeMouseMode(captured ? SDL_TRUE : SDL_FALSE);
    // Button releases are ignored while the mouse is free, so a button held at this moment would
    // otherwise stay down for the game.
    if (!captured) buttons_ = 0;
  }

  void toggle_fullscreen() {
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  }

  // Returns false as soon as a quit event turns up, leaving the rest of the queue and
  // input.buttons alone.
  bool gather_input(MouseEvent& input) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      switch (event.type) {
        case SDL_QUIT:
          return false;
        case SDL_KEYDOWN:
          if (event.key.keysym.sym == SDLK_ESCAPE) set_captured(false);
          if (event.key.keysym.sym == SDLK_RETURN && (event.key.keysym.mod & KMOD_ALT))
            toggle_fullscreen();
          break;
        case SDL_WINDOWEVENT:
          if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) set_captured(false);
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
          if (!captured_) {
            // The release that follows arrives captured, but only clears a bit that was never set.
            if (event.type == SDL_MOUSEBUTTONDOWN) set_captured(true);  // this click only captures
            break;
          }
          // Other buttons map to 0, which leaves buttons_ as it was.
          const std::uint8_t bit = event.button.button == SDL_BUTTON_LEFT    ? 1
                                   : event.button.button == SDL_BUTTON_RIGHT ? 2
                                                                             : 0;
          if (event.type == SDL_MOUSEBUTTONDOWN)
            buttons_ |= bit;
          else
            buttons_ &= static_cast<std::uint8_t>(~bit);
          break;
        }
        case SDL_MOUSEMOTION:
          if (captured_) {
            // Added rather than assigned, so that several motion events within one blank all
            // count.
            input.dx += event.motion.xrel;
            input.dy += event.motion.yrel;
          }
          break;
        default:
          break;
      }
    }
    // The state is reported even without events, so a held button stays down from blank to blank.
    input.buttons = buttons_;
    return true;
  }

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  std::vector<std::uint8_t> rgb_;
  // The counter's value at blank 0; it is only ever reset together with blanks_, since due times
  // are counted from it.
  Uint64 epoch_ = 0;
  std::uint64_t blanks_ = 0;
  bool captured_ = false;
  std::uint8_t buttons_ = 0;
};

}  // namespace

std::unique_ptr<LiveDisplay> open_sdl_display(int scale, bool fullscreen, std::string& error) {
  auto display = std::make_unique<SdlDisplay>();
  // Dropping the display here runs its destructor, which releases whatever open() had made.
  if (!display->open(scale, fullscreen, error)) return nullptr;
  return display;
}

}  // namespace host
