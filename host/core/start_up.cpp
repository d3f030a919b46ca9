/*
 * Takes the command line to a running session. Help, version and replay checks are answered on the
 * spot; otherwise the script, the game's folder, the display and the session are opened in that
 * order, each needing what came before. Failures leave through fail, whose result is the exit
 * status to hand back. An empty result means the session is hooked into the machine and started.
 */
#include "start_up.h"

#include <cstdio>

#include "exit_status.h"
#include "machine/machine.h"
#include "replay_verify.h"
#include "terminal_text.h"

namespace host {
namespace {

int fail(const std::string& message, int status) {
  std::fprintf(stderr, "pemi2: %s\n", terminal_safe(message).c_str());
  return status;
}

// Both live until the process ends inside the game or the session; the session goes first.
std::unique_ptr<LiveDisplay> live_display;
// Declared after the display because statics are destroyed in reverse order, and the session was
// opened with a plain pointer to that display.
std::unique_ptr<Session> live_session;

}  // namespace

std::optional<int> start_up(int argc, char** argv, const FrontEndKit& front_end) {
  std::string error;
  auto options = parse_options(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) return fail(error + " (see --help)", kBadUsage);
  if (options->help) {
    std::fputs(usage_text().c_str(), stdout);
    if (front_end.describe_game_folder) {
      std::printf("\n%s\n", terminal_safe(front_end.describe_game_folder(*options)).c_str());
    }
    return 0;
  }
  if (options->version) {
    std::printf("pemi2 %s\n", PEMI2_VERSION);
    return 0;
  }

  if (!options->verify_path.empty()) {
    // The title picture a replay names is looked for where the game plays.
    if (front_end.enter_game_folder && !front_end.enter_game_folder(*options, error)) {
      return fail(error, kCannotRun);
    }
    return run_verify(options->verify_path);
  }

  // Opened here, before the game's folder is entered, and read as the run goes.
  std::unique_ptr<InputScriptReader> script;
  if (!options->input_path.empty()) {
    script = open_input_script(options->input_path, error);
    if (!script) return fail(error, kBadUsage);
  }

  // Refused before the folder is entered, so a bad request ends the run without touching it.
  if (!options->screenshots.empty() && !front_end.write_picture) {
    return fail("--screenshot: this build writes no picture files", kBadUsage);
  }
  std::string where;
  if (front_end.enter_game_folder) {
    const auto told = front_end.enter_game_folder(*options, error);
    if (!told) return fail(error, kCannotRun);
    where = *told;
    if (!where.empty()) std::fprintf(stderr, "pemi2: %s\n", terminal_safe(where).c_str());
  }

  std::unique_ptr<LiveDisplay> display;
  if (!options->headless) {
    display = front_end.open_display(*options, error);
    if (!display) return fail(error + " (try --headless)", kCannotRun);
    if (!where.empty()) display->tell(where);
  }
  // In a headless run the display pointer passed here is null.
  auto session =
      Session::open(*options, std::move(script), display.get(), front_end.write_picture, error);
  if (!session) return fail(error, kOutputFailed);

  // Moving the owners leaves both objects at their addresses, so the pointer given to
  // Session::open stays good.
  live_display = std::move(display);
  live_session = std::move(session);
  pc98::Machine& machine = pc98::machine();
  machine.set_hooks(live_session.get());
  live_session->start(machine);
  return std::nullopt;
}

}  // namespace host
