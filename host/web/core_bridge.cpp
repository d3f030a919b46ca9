// What the page asks the host and the game's own rules, so that it keeps none of them itself
// (core_bridge.js wraps each call): the mouse into the display's input latch, the picture's
// placement and the motion's conversion that the window shares, the kept replays to list, the band
// that names a watched one, the recent count storage keeps, a replay's link text both ways, the
// verdict on a best score file that storage holds, the name a file that holds no score is kept
// aside under, whether the machine shows the results or has passed the end of a watched replay, and
// the language the core's texts for the page are in. Answers are never destroyed: the page may
// still ask once the program has ended.
#include <emscripten.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "display/screen_geometry.h"
#include "dos/dos_host_hooks.h"
#include "game_facts.h"
#include "machine/machine.h"
#include "replay/best_score_file.h"
#include "replay/replay_file.h"
#include "replay/replay_keeper.h"
#include "replay/replay_link.h"
#include "replay/replay_shelf.h"
#include "replay/utc_calendar.h"
#include "run/frame_log.h"
#include "text/terminal_text.h"
#include "text/whole_number.h"
#include "text/words.h"
#include "web_display.h"

namespace {

std::string& answer() {
  static auto* text = new std::string;
  return *text;
}

// The page's arguments: text (NUL-ended) or bytes, one space each.
constexpr int kArgumentSlots = 2;
std::vector<char>& argument(int slot) {
  static auto* spaces = new std::vector<char>[kArgumentSlots];
  return spaces[slot >= 0 && slot < kArgumentSlots ? slot : 0];
}

const char* error_answer(const std::string& error) {
  answer() = "{\"error\":" + host::json_string(host::terminal_safe(error)) + "}";
  return answer().c_str();
}

bool write_whole(const char* path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

// CSS pixels go in as sixteenths, the device pixel ratio as 4096ths: fine enough for a
// finger's fractional motion and a zoom's ratio, small enough that the converter's
// arithmetic stays within 64 bits.
constexpr double kUnitsPerCssPixel = 16;
constexpr double kRatioSteps = 4096;

std::vector<host::MotionConverter>& converters() {
  static std::vector<host::MotionConverter> made;
  return made;
}

host::Placement last_fit;

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void pemi2_mouse_move(int dx, int dy) {
  if (host::InputLatch* latch = web::live_input()) latch->move(dx, dy);
}
EMSCRIPTEN_KEEPALIVE void pemi2_mouse_press(int bits) {
  if (host::InputLatch* latch = web::live_input()) latch->press(static_cast<std::uint8_t>(bits));
}
EMSCRIPTEN_KEEPALIVE void pemi2_mouse_release(int bits) {
  if (host::InputLatch* latch = web::live_input()) {
    latch->release(static_cast<std::uint8_t>(bits));
  }
}
// The mouse has just been captured: what the hand did before is not the game's.
EMSCRIPTEN_KEEPALIVE void pemi2_mouse_captured() {
  if (host::InputLatch* latch = web::live_input()) latch->discard();
}

// The picture's place in `out_w` x `out_h` device pixels at 640 x `shown_height`; its parts
// (0 width, 1 height, 2 whole multiple, 3 prescale) through pemi2_fit_part.
EMSCRIPTEN_KEEPALIVE void pemi2_fit_picture(int out_w, int out_h, int shown_height) {
  last_fit = host::fit_picture(out_w, out_h, shown_height);
}
EMSCRIPTEN_KEEPALIVE int pemi2_fit_part(int part) {
  switch (part) {
    case 0:
      return last_fit.w;
    case 1:
      return last_fit.h;
    case 2:
      return host::whole_multiple(last_fit) ? 1 : 0;
    default:
      return host::whole_prescale(last_fit);
  }
}

// A motion converter for one axis of `picture_extent` picture pixels; returns its number.
EMSCRIPTEN_KEEPALIVE int pemi2_converter_new(int picture_extent) {
  converters().emplace_back(picture_extent);
  return static_cast<int>(converters().size() - 1);
}
// The picture's extent on the screen in device pixels, and the device pixel ratio.
EMSCRIPTEN_KEEPALIVE void pemi2_converter_set_geometry(int converter, int placed_device_pixels,
                                                       double ratio) {
  const auto steps = static_cast<int>(std::llround(ratio * kRatioSteps));
  if (steps <= 0) return;
  converters()
      .at(static_cast<std::size_t>(converter))
      .set_geometry(static_cast<int>(kUnitsPerCssPixel * kRatioSteps), steps, placed_device_pixels);
}
// Motion in CSS pixels as counts, the fraction carried.
EMSCRIPTEN_KEEPALIVE int pemi2_converter_counts(int converter, double css_pixels) {
  return static_cast<int>(converters()
                              .at(static_cast<std::size_t>(converter))
                              .counts(std::llround(css_pixels * kUnitsPerCssPixel)));
}

// Room for argument `slot` of `bytes` bytes, which the page writes in: while the program
// sleeps (Asyncify) the page may not take the program's stack for one.
EMSCRIPTEN_KEEPALIVE char* pemi2_argument_space(int slot, int bytes) {
  std::vector<char>& space = argument(slot);
  space.assign(static_cast<std::size_t>(bytes > 0 ? bytes : 1), '\0');
  return space.data();
}

// The replays kept under `folder`/replays, the best first, then the recent ones newest first:
// {"replays":[{"path","best","day","result"}],"unreadable":[lines]}.
EMSCRIPTEN_KEEPALIVE const char* pemi2_kept_replays(const char* folder) {
  const host::Shelf shelf = host::kept_replays(folder);
  std::string& json = answer();
  json = "{\"replays\":[";
  for (const host::ShelvedReplay& replay : shelf.replays) {
    if (json.back() != '[') json += ',';
    json += "{\"path\":" + host::json_string(replay.path) +
            ",\"best\":" + (replay.best ? "true" : "false") +
            ",\"day\":" + host::json_string(host::utc_day(replay.played)) +
            ",\"result\":" + host::json_string(host::describe_result(replay.score, replay.round)) +
            "}";
  }
  json += "],\"unreadable\":[";
  for (const std::string& line : shelf.unreadable) {
    if (json.back() != '[') json += ',';
    json += host::json_string(line);
  }
  json += "]}";
  return json.c_str();
}

// The band for the replay at `path` and the blank its shown game's results come at:
// {"band","end"}, or {"error"} when it cannot be read.
EMSCRIPTEN_KEEPALIVE const char* pemi2_replay_band(const char* path) {
  std::string error;
  const auto replay = host::load_replay(path, error);
  std::string& json = answer();
  if (!replay) {
    json = "{\"error\":" + host::json_string(error) + "}";
  } else {
    json = "{\"band\":" + host::json_string(host::replay_band(*replay)) +
           ",\"end\":" + std::to_string(replay->header.claims.end) + "}";
  }
  return json.c_str();
}

// How many recent replays a folder keeps: storage keeps as many.
EMSCRIPTEN_KEEPALIVE int pemi2_recent_replays() { return static_cast<int>(host::kRecentReplays); }

// The largest replay the program reads, in bytes: no link's text is longer than its file.
EMSCRIPTEN_KEEPALIVE double pemi2_longest_replay() {
  return static_cast<double>(host::kLongestReplay);
}

// The link text of the replay in the first `size` bytes of argument 0: {"text"}, or {"error"}
// when they hold no replay the program would read.
EMSCRIPTEN_KEEPALIVE const char* pemi2_link_text(int size) {
  const std::vector<char>& bytes = argument(0);
  std::string error;
  const auto replay = host::parse_replay(
      std::string(bytes.data(), std::min(bytes.size(), static_cast<std::size_t>(size))),
      "the replay", error);
  if (!replay) return error_answer(error);
  answer() = "{\"text\":" + host::json_string(host::replay_link_text(*replay)) + "}";
  return answer().c_str();
}

// The link text in the first `size` bytes of argument 0 written back as the replay file at
// `out` (argument 1's text): {} once it is there, or {"error"}, which names `out` as the
// program's refusal of that file would.
EMSCRIPTEN_KEEPALIVE const char* pemi2_replay_from_link(int size) {
  const std::vector<char>& bytes = argument(0);
  const char* out = argument(1).data();
  std::string error;
  const auto replay = host::replay_from_link_text(
      std::string(bytes.data(), std::min(bytes.size(), static_cast<std::size_t>(size))), out,
      error);
  if (!replay) return error_answer(error);
  if (!write_whole(out, *replay)) return error_answer(host::tr("cannot write %1", {out}));
  answer() = "{}";
  return answer().c_str();
}

// What becomes of the best score file storage holds (argument 0's first `stored` bytes) when
// the game has saved the one in argument 1's first `saved` bytes, as the game judges its own
// file under its lock: 0 the saved one replaces it, 1 it stays (it holds a better best), 2 it
// holds no number and is kept aside first.
EMSCRIPTEN_KEEPALIVE int pemi2_best_score_verdict(int stored, int saved) {
  const auto bytes = [](int slot, int size) {
    const std::vector<char>& space = argument(slot);
    return std::string(space.data(), std::min(space.size(), static_cast<std::size_t>(size)));
  };
  const auto best = host::best_score_in(bytes(0, stored));
  if (!best) return 2;
  const auto ours = host::best_score_in(bytes(1, saved));
  return ours && *ours < *best ? 1 : 0;
}

// The name a file that holds no score is kept aside under (argument 0's name), as the game's
// file service names it: "<name>.unreadable-YYYYMMDD-HHMMSS" by the machine's clock in local
// time, then "-2", "-3", ... (`attempt`) where that one is taken.
EMSCRIPTEN_KEEPALIVE const char* pemi2_set_aside_name(int attempt) {
  answer() = std::string(argument(0).data()) + dos_set_aside_suffix(attempt);
  return answer().c_str();
}

// The names of the game's files in its folder, as the game spells them: {title, bestScore}.
EMSCRIPTEN_KEEPALIVE const char* pemi2_game_files() {
  answer() = std::string("{\"title\":") + host::json_string(TITLE_PICTURE_FILE) +
             ",\"bestScore\":" + host::json_string(BEST_SCORE_FILE) + "}";
  return answer().c_str();
}

// Whether the screen shows a game's results, as the game tells it.
EMSCRIPTEN_KEEPALIVE int pemi2_at_results() { return shown_results().on_screen ? 1 : 0; }

// The text screen's rows as a JSON array, as the frame log has them: what the page's tests read.
EMSCRIPTEN_KEEPALIVE const char* pemi2_text_rows() {
  std::string& json = answer();
  json = "[";
  for (const std::string& row : host::text_rows(pc98::machine())) {
    if (json.size() > 1) json += ',';
    json += host::json_string(row);
  }
  json += ']';
  return json.c_str();
}

// The language the page chose before the program loaded (page.js): our texts that the core
// makes for the page (the band, the list of replays, a check's verdict) come in it: 1 for
// Japanese, 0 for English.
EMSCRIPTEN_KEEPALIVE void pemi2_use_language(int japanese) {
  host::use_language(japanese == 1 ? host::Language::japanese : host::Language::english);
}

// The calendar times --time takes (seconds since 1970): the page checks a run's clock from
// the score server against them before the program starts with it.
EMSCRIPTEN_KEEPALIVE double pemi2_earliest_time() {
  return static_cast<double>(host::earliest_calendar_time());
}
EMSCRIPTEN_KEEPALIVE double pemi2_latest_time() {
  return static_cast<double>(host::latest_calendar_time());
}

// The blank the machine has reached.
EMSCRIPTEN_KEEPALIVE double pemi2_vblank() {
  return static_cast<double>(pc98::machine().clock.vblank());
}

}  // extern "C"
