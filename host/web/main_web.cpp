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
#include "page.h"
#include "run/start_up.h"
#include "web_display.h"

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
