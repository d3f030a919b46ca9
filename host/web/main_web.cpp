// pemi2 in a web page. The page (page.js) starts it with the arguments of the mode it runs
// in: none to play in the canvas, or --headless with a script to run on emulated time.
#include <emscripten.h>

#include <cstdio>

#include "frame_log.h"
#include "game.h"
#include "machine/machine.h"
#include "options.h"
#include "session.h"
#include "web_display.h"

namespace {

constexpr int kBadUsage = 2;

int fail(const std::string& message, int status) {
  std::fprintf(stderr, "pemi2: %s\n", message.c_str());
  return status;
}

// The session as the native host has it; at the program's end the canvas is left showing
// what a DOS user saw after it (the title and credit lines).
class PageFrontend : public pc98::Frontend {
 public:
  PageFrontend(host::Session& session, web::WebDisplay* display)
      : session_(session), display_(display) {}
  void on_vblank(pc98::Machine& machine) override { session_.on_vblank(machine); }
  void on_idle_poll(pc98::Machine& machine) override { session_.on_idle_poll(machine); }
  void on_exit(pc98::Machine& machine, int status) override {
    session_.on_exit(machine, status);
    if (display_) display_->present(machine);
  }

 private:
  host::Session& session_;
  web::WebDisplay* display_;
};

}  // namespace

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

int main(int argc, char** argv) {
  std::string error;
  const auto options = host::parse_options(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) return fail(error, kBadUsage);
  if (!options->screenshots.empty()) {
    return fail("--screenshot is for the native build; the page has its canvas", kBadUsage);
  }

  host::InputScript script;
  if (!options->input_path.empty()) {
    auto loaded = host::load_input_script(options->input_path, error);
    if (!loaded) return fail(error, kBadUsage);
    script = std::move(*loaded);
  }

  // All of these live until the program ends inside the game or the session.
  static std::unique_ptr<web::WebDisplay> display;
  static std::unique_ptr<host::Session> session;
  static std::unique_ptr<PageFrontend> frontend;
  if (!options->headless) display = web::open_web_display();
  session = host::Session::open(*options, std::move(script), display.get(), error);
  if (!session) return fail(error, kBadUsage);
  frontend = std::make_unique<PageFrontend>(*session, display.get());

  pc98::Machine& machine = pc98::machine();
  machine.set_frontend(frontend.get());
  session->start(machine);
  run_game();
}
