// pemi2: the PC-9801 machine that the game runs on, in a window or headless.
#include <cstdio>

#include "game.h"
#include "machine/machine.h"
#include "options.h"
#include "sdl_display.h"
#include "session.h"

namespace {

constexpr int kBadUsage = 2;

// A message may repeat what the user gave (an option's value, a script's name): its control
// bytes are shown as \xNN so that none of them reaches the terminal.
std::string visible(const std::string& message) {
  std::string out;
  for (const char c : message) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      out += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  return out;
}

int fail(const std::string& message, int status) {
  std::fprintf(stderr, "pemi2: %s\n", visible(message).c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const auto options = host::parse_options(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) return fail(error + " (see --help)", kBadUsage);
  if (options->help) {
    std::fputs(host::usage_text().c_str(), stdout);
    return 0;
  }
  if (options->version) {
    std::printf("pemi2 %s\n", PEMI2_VERSION);
    return 0;
  }

  host::InputScript script;
  if (!options->input_path.empty()) {
    auto loaded = host::load_input_script(options->input_path, error);
    if (!loaded) return fail(error, kBadUsage);
    script = std::move(*loaded);
  }

  std::unique_ptr<host::LiveDisplay> display;
  if (!options->headless) {
    display = host::open_sdl_display(options->scale, options->fullscreen, error);
    if (!display) return fail(error + " (try --headless)", 1);
  }
  auto session = host::Session::open(*options, std::move(script), display.get(), error);
  if (!session) return fail(error, kBadUsage);

  // Both live until the process ends inside the game or the session.
  static std::unique_ptr<host::LiveDisplay> live_display;
  static std::unique_ptr<host::Session> live_session;
  live_display = std::move(display);
  live_session = std::move(session);

  pc98::Machine& machine = pc98::machine();
  machine.set_frontend(live_session.get());
  live_session->start(machine);
  run_game();
}
