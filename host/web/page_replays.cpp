// What the page (program.js) asks the host core about replays, so that it keeps none of the
// core's rules itself: the kept replays to list, the band that names a watched one, the
// recent count storage keeps, and whether the machine shows the results or has passed the
// end of a watched replay.
#include <emscripten.h>

#include <string>
#include <vector>

#include "machine/machine.h"
#include "replay/replay_file.h"
#include "replay/replay_keeper.h"
#include "replay/replay_recorder.h"
#include "replay/replay_shelf.h"
#include "replay/utc_calendar.h"
#include "run/frame_log.h"

namespace {

std::string& answer() {
  static std::string text;
  return text;
}

}  // namespace

extern "C" {

// Room for a text argument of `bytes` bytes, which the page writes in: while the program
// sleeps (Asyncify) the page may not take the program's stack for one.
EMSCRIPTEN_KEEPALIVE char* pemi2_argument_space(int bytes) {
  static std::vector<char> space;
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

// Whether the screen shows a game's results, as the replay recorder reads them.
EMSCRIPTEN_KEEPALIVE int pemi2_at_results() {
  return host::read_results(pc98::machine()).has_value() ? 1 : 0;
}

// The blank the machine has reached.
EMSCRIPTEN_KEEPALIVE double pemi2_vblank() {
  return static_cast<double>(pc98::machine().clock.vblank());
}

}  // extern "C"
