// pemi2 in a web page. The page (page.js) starts it with the arguments of the mode it runs
// in: none to play in the canvas, or --headless with a script to run on emulated time.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "dos/dos_host_hooks.h"
#include "game.h"
#include "machine/machine.h"
#include "page.h"
#include "run/frame_log.h"
#include "run/start_up.h"
#include "text/whole_number.h"
#include "web_display.h"

// The text screen's rows as a JSON array, as the frame log has them: what the page's tests read.
extern "C" EMSCRIPTEN_KEEPALIVE const char* pemi2_text_rows() {
  static std::string json;
  json = "[";
  for (const std::string& row : host::text_rows(pc98::machine())) {
    if (json.size() > 1) json += ',';
    json += host::json_string(row);
  }
  json += ']';
  return json.c_str();
}

// The calendar times --time takes (seconds since 1970): the page checks a run's clock from
// the score server against them before the program starts with it.
extern "C" EMSCRIPTEN_KEEPALIVE double pemi2_earliest_time() {
  return static_cast<double>(host::earliest_calendar_time());
}
extern "C" EMSCRIPTEN_KEEPALIVE double pemi2_latest_time() {
  return static_cast<double>(host::latest_calendar_time());
}

// clang-format off
// Runs the replay in a scripted page of its own (program.js) and writes the replay that run
// made to `out`; 1 when it ran, 2 when the player cancelled it, 0 when it could not be run.
EM_ASYNC_JS(int, pemi2_check_replay, (const char* path, const char* out), {
  return await Module.checkReplay(UTF8ToString(path), UTF8ToString(out));
});
// How far a scripted run is, for the page that waits for it.
EM_JS(void, pemi2_show_progress, (double vblank, double last), {
  Module.page.progress = [vblank, last];
});
// clang-format on

namespace {

constexpr int kCheckCancelled = 2;

// A long scripted run (a replay's check) lets the tab it shares a thread with go on: its
// progress shown, its Cancel control heard.
void take_headless_break(std::uint64_t vblank, std::uint64_t last) {
  pemi2_show_progress(static_cast<double>(vblank), static_cast<double>(last));
  emscripten_sleep(0);
}

std::optional<std::string> check_in_page(const std::string& replay_path,
                                         const host::ReplayHeader& /*header*/,
                                         std::string& failure) {
  const char* out = "/tmp/pemi2-check.pemi2replay";
  std::remove(out);
  const int ran = pemi2_check_replay(replay_path.c_str(), out);
  if (ran != 1) {
    failure = ran == kCheckCancelled ? "its check was cancelled"
                                     : "the page could not run it to check it";
    return std::nullopt;
  }
  std::ifstream in(out, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// No picture files here: the page shows the screen on its canvas. In play, each file the game
// saves goes to lasting storage before the save counts as done.
int main(int argc, char** argv) {
  host::FrontEndKit front_end;
  front_end.run_check = check_in_page;
  host::set_headless_break(take_headless_break);
  front_end.open_display = [](const host::Options&, std::string&) {
    dos_set_file_saved_hook(web::page_store_file);
    return web::open_web_display();
  };
  // Ended by exit, not a return: after the check's wait (Asyncify) a return from main ends
  // nothing, and the page would wait for a program that no longer runs.
  if (const auto status = host::start_up(argc, argv, front_end)) std::exit(*status);
  run_game();
}
