// How either front end starts the program: the command line, the input script, the live
// display unless the run is headless, and the session on the machine at vertical blank 0.
// What is left to the front end is to run the game.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "replay/replay_verify.h"
#include "run/options.h"
#include "run/session.h"
#include "text/words.h"

namespace host {

struct FrontEndKit {
  // The language our words are to be in, as the player's settings and system choose it;
  // empty: English.
  std::function<Language()> language;
  // Opens the real-time display for a run that is not headless; on a failure returns
  // nothing and sets `error`.
  std::function<std::unique_ptr<LiveDisplay>(const Options& options, std::string& error)>
      open_display;
  // Writes the --screenshot files; empty where the build writes none.
  PictureWriter write_picture;
  // Moves the process into the folder the game plays in, with the files that the options
  // name still found from where it started; returns what to tell the user once (empty: it
  // plays where it was started), or nothing with `error` set. Empty where the front end keeps
  // the game's files elsewhere.
  std::function<std::optional<std::string>(Options& options, std::string& error)> enter_game_folder;
  // The line that --help ends with: where a run with these options would play.
  std::function<std::string(const Options& options)> describe_game_folder;
  // How a replay is run to check it (--verify, --watch); empty: a child of this program.
  CheckRun run_check = nullptr;
  // Where the build reaches a score server (the desktop), all three are set. --submit: sends
  // a waiting replay and returns the status to end with.
  std::function<int(const Options& options)> submit;
  // Before the machine starts (headless: before the input script is opened; a window: once
  // it is open, where the player may choose): takes a ranked run when the options or the
  // player ask for one, sets options.time to its clock and the score link; the status to end
  // with when the run cannot go on.
  std::function<std::optional<int>(Options& options, LiveDisplay* display)> take_run;
  // In the game's folder, before the first blank: with a server set, the replays waiting in
  // the outbox go, and a ranked run's games after them.
  std::function<void(const Options& options, LiveDisplay* display)> start_sending;
};

// Returns the status to exit with when the game is not to run (--help,
// --version, bad usage, no display), or nothing once the machine is ready for the game: the
// display and the session then live until the process ends.
std::optional<int> start_up(int argc, char** argv, const FrontEndKit& front_end);

// Removes the scratch folder a watched replay plays in, now: for a front end that ends the
// process without its exit handlers (one that starts the program anew in its place).
void leave_watching_folder();

}  // namespace host
