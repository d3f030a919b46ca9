// pemi2 in a web page. The page (page.js) starts it with the arguments of the mode it runs
// in: none to play in the canvas, or --headless with a script to run on emulated time.
#include <emscripten.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "dos/dos_host_hooks.h"
#include "frame_log.h"
#include "game.h"
#include "machine/machine.h"
#include "page.h"
#include "start_up.h"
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

// clang-format off
// Runs the replay in a scripted page of its own (program.js) and writes the replay that run
// made to `out`; 0 when it could not be run.
EM_ASYNC_JS(int, pemi2_check_replay, (const char* path, const char* out), {
  return (await Module.checkReplay(UTF8ToString(path), UTF8ToString(out))) ? 1 : 0;
});
// clang-format on

namespace {

std::optional<std::string> check_in_page(const std::string& replay_path,
                                         const host::ReplayHeader& /*header*/,
                                         std::string& failure) {
  const char* out = "/tmp/pemi2-check.pemi2replay";
  std::remove(out);
  if (!pemi2_check_replay(replay_path.c_str(), out)) {
    failure = "the page could not run it to check it";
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
  front_end.open_display = [](const host::Options&, std::string&) {
    dos_set_file_saved_hook(web::page_store_file);
    return web::open_web_display();
  };
  if (const auto status = host::start_up(argc, argv, front_end)) return *status;
  run_game();
}
