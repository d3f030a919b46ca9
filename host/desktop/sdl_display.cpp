#include "sdl_display.h"

#include <SDL.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "display/real_time_display.h"
#include "machine/video_memory.h"
#include "pause_note.h"
#include "picture/picture.h"
#include "png_writer.h"
#include "relaunch.h"
#include "replay/replay_shelf.h"
#include "replay_list.h"
#include "run/start_up.h"
#include "screenshot_file.h"
#include "sdl_input.h"
#include "sdl_presenter.h"
#include "text/terminal_text.h"
#include "text/words.h"
#include "user_folders.h"
#include "window_icon.h"
#include "window_size.h"
#include "x11_errors.h"
#include "x11_window_manager.h"

namespace host {
namespace {

constexpr const char* kWindowTitle = "PEMIROKU 2 -Sink or Swim-";  // as the menus name it
constexpr const char* kAppId = "io.github.pemi2.pemi2";            // the desktop entry's name
const char* no_display() {
  return tr("no window can be made: no X11 or Wayland display can be reached");
}
constexpr Uint32 kNoteMilliseconds = 2500;  // how long a note shows on the picture
constexpr double kEventSlack = 0.002;       // wait for events until this close to the blank

class SdlDisplay : public RealTimeDisplay {
 public:
  explicit SdlDisplay(int shown_height)
      : RealTimeDisplay(SDL_GetPerformanceFrequency(), Presenter::kLayout),
        shown_height_(shown_height) {}
  bool open(const WindowSetup& setup, std::string& error) {
    // Xlib passes a UTF-8 title on only under a UTF-8 character type; numbers and the rest
    // keep the C locale.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    // Asked before SDL starts, so that this is the only word said: SDL's own probing of a
    // display that is not there prints its own lines.
    if (!display_named()) {
      error = no_display();
      return false;
    }
    // The name the desktop entry has, so that a dock or a task bar ties the window to it.
    for (const char* name : {"SDL_VIDEO_X11_WMCLASS", "SDL_VIDEO_WAYLAND_WMCLASS"}) {
      SDL_setenv(name, kAppId, 0);
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      error = tr("cannot start SDL: %1", {SDL_GetError()});
      return false;
    }
    pass_over_x_errors();  // after SDL_Init, which sets a handler of its own
    if (!has_screen()) {
      error = no_display();
      return false;
    }
    SDL_Rect usable{0, 0, 1 << 14, 1 << 14};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 1 << 14, 1 << 14};
    const WindowSize size = first_window_size(setup.run, usable.w, usable.h, shown_height_);
    window_ = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w,
                               size.h,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (!window_) {
      error = tr("cannot open the window: %1", {SDL_GetError()});

      return false;
    }
    set_window_icon(window_);
    presenter_.emplace(shown_height_);
    if (!presenter_->open(window_, error)) return false;
    // Shown only now: a GL renderer makes SDL create the window anew, and a window seen
    // before that would vanish under whoever found it (a window manager, a test, xdotool).
    SDL_ShowWindow(window_);
    mouse_.emplace(window_, input_latch());
    own_fullscreen_ = without_window_manager(window_);
    kept_ = setup.kept;
    settings_path_ = setup.settings_path;
    opened_w_ = size.w;
    opened_h_ = size.h;
    if (setup.run.fullscreen) toggle_fullscreen();
    update_geometry();
    restart_pacing();
    if (size.asked_scale) {
      // Told as the player asked for it: on the command line or in the settings file.
      const std::string asked = std::to_string(size.asked_scale), used = std::to_string(size.scale);
      const std::string note =
          setup.scale_on_command_line
              ? tr("--scale=%1 does not fit this screen: %2 instead", {asked, used})
              : tr("size = %1 in pemi2.conf does not fit this screen: %2 instead", {asked, used});
      std::fprintf(stderr, "pemi2: %s\n", note.c_str());
      tell(note);
    }
    if (!setup.settings_problem.empty()) tell(setup.settings_problem);
    return true;
  }

  void use_watching_keys() override {
    watching_ = true;
    mouse_->use_watching_keys();
  }

  // Named on the picture for as long as the replay plays, with the keys that work on it.
  void name_watched(std::uint64_t /*game*/, const std::string& band) override {
    band_text_ = band;
    band_ = watching_band(band);
    stack_standing_note();
    if (shown_) show(shown_);
  }

  // The game's own results prompt waits for a hand the replay does not let in: the viewer
  // chooses here instead.
  bool watched_to_end() override {
    enum class Next { kPlay, kLeave };
    std::optional<Next> next;
    band_ = {};  // the card names the replay itself
    stack_standing_note();
    const bool open = covered_until(
        watched_end_card(band_text_), note_band(), [&] { return next.has_value(); },
        [&](const SDL_Event& event) {
          if (event.type == SDL_MOUSEBUTTONDOWN) {
            if (event.button.button == SDL_BUTTON_LEFT) next = Next::kPlay;
            if (event.button.button == SDL_BUTTON_RIGHT) next = Next::kLeave;
            return false;
          }
          if (event.type == SDL_MOUSEBUTTONUP) return false;
          if (event.type == SDL_KEYDOWN && !event.key.repeat &&
              !(event.key.keysym.mod & KMOD_ALT)) {
            const SDL_Keycode key = event.key.keysym.sym;
            if (key == SDLK_RETURN || key == SDLK_KP_ENTER) next = Next::kPlay;
            if (key == SDLK_ESCAPE) next = Next::kLeave;
            if (next) return false;
          }
          return true;
        });
    if (!open) return false;
    if (next == Next::kPlay) {
      start_anew(Relaunch::kPlay);
      return false;  // it could not start: the run ends as closed
    }
    return leave_watched();
  }

  // The player's size and fullscreen, kept for the next run when they changed.
  ~SdlDisplay() override {
    keep_settings();
    presenter_.reset();
    // The window and SDL's connections go with the process, as the system takes them back:
    // tearing them down here met the X server's own teardown of the window at a close, and
    // an X error then ended the program with status 1.
  }

  // Writes what the player changed in the window, once.
  void keep_settings() {
    if (!changed_ || settings_path_.empty()) return;
    changed_ = false;
    std::string problem;
    if (!write_settings(settings_path_, kept_, problem)) {
      std::fprintf(stderr, "pemi2: %s\n", terminal_safe(problem).c_str());
    }
  }

  // The program anew in this one's place; said in one line when it cannot be.
  void start_anew(Relaunch purpose, const std::string& replay = {}) {
    keep_settings();
    leave_watching_folder();
    const std::string failed = relaunch(purpose, replay);
    std::fprintf(stderr, "pemi2: %s\n", terminal_safe(failed).c_str());
    open_ = false;
  }

  // Leaving a watched replay: back to the card of the list it was chosen from, else the
  // run's end.
  bool leave_watched() {
    if (watching_from_list()) start_anew(Relaunch::kPlay);
    open_ = false;
    return false;
  }

  // A run that plays a script starts as soon as the window has the focus.
  void play_script() override {
    RealTimeDisplay::play_script();
    mouse_->capture_at_focus();
  }

  // Each note for a while; one told while another shows goes under it.
  void tell(const std::string& note) override {
    if (!note_until_) note_lines_.clear();
    note_lines_.push_back(note);
    note_ = host_note(note_lines_);
    note_until_ = SDL_GetTicks() + kNoteMilliseconds;
    stack_standing_note();
    if (covered_) set_cover();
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

  // The picture with the note over it on a copy of the host's own, while a note shows, in the
  // band clear of the disc where it is in this picture; two copies in turn, so that the one
  // handed over last stays as it is. Paused, the note goes with the pause note instead.
  const std::uint8_t* with_note(const std::uint8_t* pixels) {
    if ((!note_until_ && band_.argb.empty()) || (covered_ && cover_band_)) return pixels;
    std::vector<std::uint32_t>& copy = noted_[next_noted_];
    next_noted_ ^= 1;
    const auto* words = reinterpret_cast<const std::uint32_t*>(pixels);
    copy.assign(words, words + pc98::kPictureWidth * pc98::kPictureHeight);
    put_note_in_band(standing_note(), note_band(), copy.data());
    return reinterpret_cast<const std::uint8_t*>(copy.data());
  }

  // Once the note's time is up, the picture again without it.
  void end_note_when_due() {
    if (!note_until_ || note_left()) return;
    note_until_ = 0;
    stack_standing_note();
    if (covered_) set_cover();
    if (shown_) show(shown_);
  }

  bool captured() const override { return mouse_->captured(); }
  bool double_speed() const override { return mouse_->speed_held(); }

  bool take_events() override {
    for (SDL_Event event; SDL_PollEvent(&event);) handle(event);
    end_note_when_due();
    mouse_->collect();
    return open_;
  }

  // Whether the environment names a display at all, or a video driver chosen on purpose.
  static bool display_named() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
      const char* value = std::getenv(name);
      if (value && *value) return true;
    }
    return false;
  }

  // SDL falls back on a video driver without a screen when it finds no display; a window
  // there would run the game unseen. Chosen on purpose through SDL_VIDEODRIVER, it stands.
  static bool has_screen() {
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool screenless =
        driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    return !screenless || std::getenv("SDL_VIDEODRIVER");
  }

  // Before the machine's first picture: the card over a black one, until a click or a key
  // chooses. The click only chooses: the mouse is captured at the start card, as ever.
  std::optional<RunChoice> choose_run() override {
    black_.assign(static_cast<std::size_t>(pc98::picture_bytes(Presenter::kLayout)), 0);
    presenter_->take(black_.data());
    std::optional<RunChoice> choice;
    const bool open = covered_until(
        run_choice_card(), std::nullopt, [&] { return choice.has_value(); },
        [&](const SDL_Event& event) {
          if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) {
            if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT)
              choice = RunChoice::kFree;
            return false;
          }
          if (event.type == SDL_KEYDOWN && !event.key.repeat) choice = chosen(event.key.keysym);
          return true;
        });
    return open ? choice : std::nullopt;
  }

  bool wait_while(const std::function<bool()>& busy, const std::string& note) override {
    // Clicks meanwhile choose nothing; the start card's click is still to come.
    return covered_until(
        note_picture({note}), std::nullopt, [&] { return !busy(); },
        [](const SDL_Event& event) {
          return event.type != SDL_MOUSEBUTTONDOWN && event.type != SDL_MOUSEBUTTONUP;
        },
        20);
  }

  static std::optional<RunChoice> chosen(const SDL_Keysym& key) {
    if (key.mod & (KMOD_ALT | KMOD_CTRL | KMOD_GUI)) return std::nullopt;
    if (key.sym == SDLK_r) return RunChoice::kRanked;
    if (key.sym == SDLK_d) return RunChoice::kDaily;
    if (key.sym == SDLK_f) return RunChoice::kFree;
    return std::nullopt;
  }

  bool wait_for_capture(NoteBand band) override {
    return wait_covered(watching_ ? watching_pause_note() : pause_note(), band);
  }

  // The start card, and from it (L) the list of the kept replays, one of which is watched.
  bool wait_for_start() override {
    return covered_until(
        start_card(), std::nullopt, [&] { return mouse_->captured(); },
        [&](const SDL_Event& event) { return list_ ? take_in_list(event) : take_at_card(event); });
  }

  bool take_at_card(const SDL_Event& event) {
    if (event.type == SDL_KEYDOWN && !event.key.repeat && event.key.keysym.sym == SDLK_l &&
        !(event.key.keysym.mod & (KMOD_ALT | KMOD_CTRL | KMOD_GUI))) {
      open_list();
      return false;
    }
    return true;
  }

  // The kept replays as they are now, the first one chosen.
  void open_list() {
    std::error_code unknown;
    list_.emplace(kept_replays(std::filesystem::current_path(unknown).string()));
    show_list();
  }

  void show_list() {
    cover_ = list_->card();
    set_cover();
    presenter_->draw(true);
  }

  void close_list() {
    list_.reset();
    cover_ = start_card();
    set_cover();
    presenter_->draw(true);
  }

  // The list's keys and clicks; what it does not take (Alt+Enter, F12, a close) goes on.
  bool take_in_list(const SDL_Event& event) {
    if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT) {
      watch(clicked_in_list(event.button.x, event.button.y));
      return false;
    }
    if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) return false;
    if (event.type != SDL_KEYDOWN || (event.key.keysym.mod & (KMOD_ALT | KMOD_CTRL | KMOD_GUI)))
      return true;
    switch (event.key.keysym.sym) {
      case SDLK_ESCAPE:
        close_list();
        return false;
      case SDLK_UP:
        list_->up();
        show_list();
        return false;
      case SDLK_DOWN:
        list_->down();
        show_list();
        return false;
      case SDLK_RETURN:
      case SDLK_KP_ENTER:
        watch(list_->chosen());
        return false;
      default:
        return event.key.keysym.sym == SDLK_F12;
    }
  }

  // The replay whose row a click at window point x, y meets, if any.
  const ShelvedReplay* clicked_in_list(int x, int y) const {
    int window_w = 0, window_h = 0, output_w = 0, output_h = 0;
    SDL_GetWindowSize(window_, &window_w, &window_h);
    presenter_->output_size(output_w, output_h);
    if (window_w <= 0 || window_h <= 0) return nullptr;
    const NotePlace place =
        place_note(fit_picture(output_w, output_h, shown_height_), cover_.w, cover_.h);
    const int px = x * output_w / window_w, py = y * output_h / window_h;
    if (px < place.x || px >= place.x + cover_.w * place.times || py < place.y) return nullptr;
    return list_->at_card_row((py - place.y) / place.times);
  }

  void watch(const ShelvedReplay* replay) {
    if (replay) start_anew(Relaunch::kWatchFromList, replay->path);
  }

  // Waits for events until the mouse is captured, the picture dimmed with `note` over it in
  // `band` (none: in the middle).
  bool wait_covered(NotePicture note, std::optional<NoteBand> band) {
    return covered_until(std::move(note), band, [&] { return mouse_->captured(); });
  }

  // The picture dimmed under `note` while the window's events are handled, until `done`
  // holds (asked after each event, or each `poll_ms` when that is not -1) or the window
  // closes: false then. `take` sees each event first and says whether it is handled as ever.
  bool covered_until(NotePicture note, std::optional<NoteBand> band,
                     const std::function<bool()>& done,
                     const std::function<bool(const SDL_Event&)>& take = {}, int poll_ms = -1) {
    cover_ = std::move(note);
    cover_band_ = band;
    covered_ = true;
    set_cover();
    retake();
    presenter_->draw(true);
    while (open_ && !done()) {
      SDL_Event event;
      const int note_ms = note_left();
      const int wait = poll_ms >= 0 ? poll_ms : note_ms ? note_ms : -1;
      if (SDL_WaitEventTimeout(&event, wait) && (!take || take(event))) handle(event);
      end_note_when_due();
    }
    covered_ = false;
    if (open_) {
      retake();
      presenter_->draw(false);
    }
    return open_;
  }

  // The picture shown last taken again, its notes as they are to be now: a note in the
  // cover's band goes with the cover, not on the picture under it.
  void retake() {
    if (shown_) presenter_->take(with_note(shown_));
  }

  // The cover's note for the presenter. One in a band shares it with a short note that shows,
  // which goes under it in the same box, not over the picture where the two would meet.
  void set_cover() {
    const bool shared = cover_band_ && (note_until_ || !band_.argb.empty());
    presenter_->set_note(shared ? stack_notes(cover_, standing_note()) : cover_, cover_band_);
  }

  // What goes over the picture in its band: the watched replay's band and the short note
  // that shows, either or both. Put together when either changes, not at every picture.
  const NotePicture& standing_note() const { return standing_; }
  void stack_standing_note() {
    standing_ = band_.argb.empty() ? note_ : note_until_ ? stack_notes(band_, note_) : band_;
  }

  void handle(const SDL_Event& event) {
    if (watching_ && leaves_watched(event)) {
      leave_watched();
      return;
    }
    const bool was_captured = mouse_->captured();
    mouse_->handle(event);
    switch (event.type) {
      case SDL_QUIT:
        open_ = false;
        break;
      case SDL_KEYDOWN:
        if (event.key.keysym.sym == SDLK_RETURN && (event.key.keysym.mod & KMOD_ALT)) {
          toggle_fullscreen();
          keep_fullscreen();
        }
        // The first Esc releases the mouse; the next leaves fullscreen, as in the page.
        if (event.key.keysym.sym == SDLK_ESCAPE && !was_captured && fullscreen()) {
          toggle_fullscreen();
          keep_fullscreen();
        }
        if (event.key.keysym.sym == SDLK_F12 && !event.key.repeat) save_screenshot();
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            event.window.event == SDL_WINDOWEVENT_EXPOSED) {
          update_geometry();
          presenter_->draw(covered_);
        }
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) keep_size();
        break;
      default:
        break;
    }
  }

  static bool leaves_watched(const SDL_Event& event) {
    if (event.type == SDL_MOUSEBUTTONDOWN) return event.button.button == SDL_BUTTON_RIGHT;
    return event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE;
  }

  void update_geometry() {
    int window_w = 0, window_h = 0, output_w = 0, output_h = 0;
    SDL_GetWindowSize(window_, &window_w, &window_h);
    presenter_->output_size(output_w, output_h);
    mouse_->set_geometry(window_w, window_h, output_w, output_h,
                         fit_picture(output_w, output_h, shown_height_));
  }

  bool fullscreen() const {
    if (own_fullscreen_) return windowed_.has_value();
    return SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  }

  void toggle_fullscreen() {
    if (own_fullscreen_) {
      toggle_own_fullscreen();
    } else {
      SDL_SetWindowFullscreen(window_, fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    update_geometry();
  }

  // Without a window manager nobody makes the window fullscreen when SDL asks (it would draw
  // the desktop's size inside the old window): the window itself covers its display,
  // borderless, and goes back to its place and size after.
  void toggle_own_fullscreen() {
    if (windowed_) {
      SDL_SetWindowBordered(window_, SDL_TRUE);
      SDL_SetWindowSize(window_, windowed_->w, windowed_->h);
      SDL_SetWindowPosition(window_, windowed_->x, windowed_->y);
      windowed_.reset();
      return;
    }
    SDL_Rect screen;
    const int index = SDL_GetWindowDisplayIndex(window_);
    if (index < 0 || SDL_GetDisplayBounds(index, &screen) != 0) return;
    SDL_Rect was;
    SDL_GetWindowPosition(window_, &was.x, &was.y);
    SDL_GetWindowSize(window_, &was.w, &was.h);
    windowed_ = was;
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowPosition(window_, screen.x, screen.y);
    SDL_SetWindowSize(window_, screen.w, screen.h);
  }

  // What the player changed in the window, kept for the next run (the command line's choices
  // are for their run alone).
  void keep_fullscreen() {
    kept_.fullscreen = fullscreen();
    changed_ = true;
  }
  void keep_size() {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (fullscreen() || w <= 0 || h <= 0 || (w == opened_w_ && h == opened_h_)) return;
    opened_w_ = w;
    opened_h_ = h;
    const bool whole =
        w % pc98::VideoMemory::kWidth == 0 && h * pc98::VideoMemory::kWidth == shown_height_ * w;
    kept_.scale = whole ? w / pc98::VideoMemory::kWidth : 0;
    kept_.width = whole ? 0 : w;
    kept_.height = whole ? 0 : h;
    changed_ = true;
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
    tell(error.empty() ? tr("saved %1", {path.value_or("")}) : error);
  }

  // Milliseconds until the note over the picture goes; 0 when there is none.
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
  bool covered_ = false;             // dimmed with a note over it: paused, or waiting for the start
  NotePicture cover_;                // that note
  std::vector<std::uint8_t> black_;  // the picture under the choice of run, before the machine's
  std::optional<NoteBand> cover_band_;
  Settings kept_;  // what the settings file holds, with the player's changes
  std::string settings_path_;
  bool changed_ = false;
  int opened_w_ = 0, opened_h_ = 0;  // the window's size as last kept or opened
  std::vector<std::string> note_lines_;
  const std::uint8_t* shown_ = nullptr;  // the machine's picture shown last
  NotePicture note_;
  Uint32 note_until_ = 0;
  std::vector<std::uint32_t> noted_[2];
  int next_noted_ = 0;
  bool watching_ = false;
  bool own_fullscreen_ = false;       // no window manager: fullscreen is the window's own doing
  std::optional<SDL_Rect> windowed_;  // that fullscreen: where the window was before
  std::string band_text_;             // watching: what names the replay
  NotePicture band_;                  // that, with the watching keys, over the picture all along
  NotePicture standing_;              // band_ and note_ as they show together now
  std::optional<ReplayList> list_;    // the kept replays, while their list shows
};

}  // namespace

std::unique_ptr<LiveDisplay> open_sdl_display(const WindowSetup& setup, std::string& error) {
  auto display =
      std::make_unique<SdlDisplay>(setup.run.four_by_three ? kFourByThreeHeight : kSquareHeight);
  if (!display->open(setup, error)) return nullptr;
  return display;
}

}  // namespace host
