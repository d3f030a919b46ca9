#include "run/start_up.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "dos/dos_host_hooks.h"
#include "machine/machine.h"
#include "replay/replay_child.h"
#include "replay/replay_shelf.h"
#include "replay/replay_verify.h"
#include "run/exit_status.h"
#include "text/terminal_text.h"
#include "text/words.h"

namespace host {
namespace {

int fail(const std::string& message, int status) {
  std::fprintf(stderr, "pemi2: %s\n", terminal_safe(message).c_str());
  return status;
}

// Both live until the process ends inside the game or the session; the session goes first.
std::unique_ptr<LiveDisplay> live_display;
std::unique_ptr<Session> live_session;

std::string watching_folder;  // removed with all it holds when the process ends

void remove_watching_folder_at_exit() { leave_watching_folder(); }

// --watch: the replay checked first, then played from a scratch folder that holds the best
// score and title picture its run began with, so the viewer's own are never touched. Returns
// the status to end with when it cannot be watched.
std::optional<int> enter_watching_folder(Options& options, const FrontEndKit& front_end) {
  std::string error;
  // The title picture a replay names is looked for where the game plays.
  if (front_end.enter_game_folder && !front_end.enter_game_folder(options, error)) {
    return fail(error, kCannotRun);
  }
  const auto replay = load_and_verify(options.watch_path, front_end.run_check);
  if (!replay) return 1;
  watching_folder = make_scratch_folder();
  if (watching_folder.empty()) {
    return fail(tr("no scratch folder to watch in: %1", {std::strerror(errno)}), kCannotRun);
  }
  std::atexit(remove_watching_folder_at_exit);
  remove_at_ending_signal(watching_folder);
  if (std::string failed = prepare_run_folder(*replay, watching_folder); !failed.empty()) {
    return fail(failed, kCannotRun);
  }
  options.input_path = watching_folder + "/" + kPlayedReplay;  // as it was read, not again
  options.time = replay->script.time;  // the run's own clock, whatever --time says
  options.data_dir = watching_folder;
  // A front end without a folder of its own plays where it is: there, then.
  if (!front_end.enter_game_folder && chdir(watching_folder.c_str()) != 0) {
    return fail(tr("cannot enter %1: %2", {watching_folder, std::strerror(errno)}), kCannotRun);
  }
  options.watch_game = replay->header.claims.game;
  options.watch_end = replay->header.claims.end;
  options.watch_band = replay_band(*replay);
  return std::nullopt;
}

// --replays: the kept replays of the game's folder, a row each, the unreadable ones on
// standard error.
int list_replays(Options& options, const FrontEndKit& front_end) {
  std::string error;
  if (front_end.enter_game_folder && !front_end.enter_game_folder(options, error)) {
    return fail(error, kCannotRun);
  }
  std::error_code unknown;
  const std::string folder = std::filesystem::current_path(unknown).string();
  if (unknown)
    return fail(tr("cannot tell the game's folder: %1", {unknown.message()}), kCannotRun);
  const Shelf shelf = kept_replays(folder);
  for (const ShelvedReplay& replay : shelf.replays) {
    std::printf("%s\n", terminal_safe(shelf_row(replay)).c_str());
  }
  if (shelf.replays.empty()) {
    const std::string where = (std::filesystem::path(folder) / "replays").string();
    std::printf("%s\n", terminal_safe(tr("No replays kept yet in %1.", {where})).c_str());
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    return fail(tr("cannot write standard output: %1", {std::strerror(errno)}), kOutputFailed);
  }
  for (const std::string& line : shelf.unreadable) {
    std::fprintf(stderr, "pemi2: %s\n", terminal_safe(line).c_str());
  }
  return 0;
}

}  // namespace

void leave_watching_folder() {
  if (watching_folder.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(watching_folder, ignored);
  watching_folder.clear();
}

std::optional<int> start_up(int argc, char** argv, const FrontEndKit& front_end) {
  if (front_end.language) use_language(front_end.language());
  std::string error;
  auto options = parse_options(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) return fail(tr("%1 (see --help)", {error}), kBadUsage);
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

  if (!options->submit_path.empty()) {
    if (!front_end.submit) return fail(tr("--submit: this build sends nothing"), kBadUsage);
    return front_end.submit(*options);
  }
  const bool ranked = options->ranked || options->daily;
  if (ranked && (!options->verify_path.empty() || !options->watch_path.empty())) {
    return fail(tr("--ranked and --daily take a run to play, not a replay to check"), kBadUsage);
  }
  if (ranked && !front_end.take_run) {
    return fail(tr("--ranked, --daily: this build reaches no score server"), kBadUsage);
  }

  if (options->replays) return list_replays(*options, front_end);

  if (!options->verify_path.empty()) {
    // The title picture a replay names is looked for where the game plays.
    if (front_end.enter_game_folder && !front_end.enter_game_folder(*options, error)) {
      return fail(error, kCannotRun);
    }
    return run_verify(options->verify_path, front_end.run_check);
  }

  if (!options->watch_path.empty()) {
    if (const auto refused = enter_watching_folder(*options, front_end)) return *refused;
  }

  // Taken before the script is read, which may come as the run goes.
  if (options->headless && front_end.take_run) {
    if (const auto refused = front_end.take_run(*options, nullptr)) return *refused;
  }
  // Opened here, before the game's folder is entered, and read as the run goes.
  std::unique_ptr<InputScriptReader> script;
  if (!options->input_path.empty()) {
    script = open_input_script(options->input_path, error);
    if (!script) return fail(error, kBadUsage);
  }

  if (!options->screenshots.empty() && !front_end.write_picture) {
    return fail(tr("--screenshot: this build writes no picture files"), kBadUsage);
  }
  // The display first: without one, its message is the only word, and no folder is made.
  std::unique_ptr<LiveDisplay> display;
  if (!options->headless) {
    display = front_end.open_display(*options, error);
    if (!display) return fail(tr("%1 (try --headless)", {error}), kCannotRun);
    display->set_unpaced_title(options->unpaced_title);
    if (front_end.take_run && options->watch_path.empty()) {
      if (const auto refused = front_end.take_run(*options, display.get())) return *refused;
    }
  }
  if (front_end.enter_game_folder) {
    const auto told = front_end.enter_game_folder(*options, error);
    if (!told) return fail(error, kCannotRun);
    if (!told->empty() && options->watch_path.empty()) {
      std::fprintf(stderr, "pemi2: %s\n", terminal_safe(*told).c_str());
      if (display) display->tell(*told);
    }
  }
  if (display && !options->watch_path.empty()) {
    dos_set_file_saved_hook(nullptr);  // nothing of a watched run is the player's to keep
    display->name_watched(options->watch_game, options->watch_band);
  }
  if (front_end.start_sending && options->watch_path.empty()) {
    front_end.start_sending(*options, display.get());
  }
  auto session =
      Session::open(*options, std::move(script), display.get(), front_end.write_picture, error);
  if (!session) return fail(error, kOutputFailed);

  live_display = std::move(display);
  live_session = std::move(session);
  pc98::Machine& machine = pc98::machine();
  machine.set_hooks(live_session.get());
  live_session->start(machine);
  return std::nullopt;
}

}  // namespace host
