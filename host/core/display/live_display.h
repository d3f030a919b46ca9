// What a front end's real-time display with a mouse offers the run (the SDL window, the
// page's canvas): its refresh at each blank, its notes, its watching and starting choices.
// A headless run has none.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "machine/machine.h"
#include "run/input_script.h"
#include "text/words.h"

namespace host {

// A real-time display with a mouse (the SDL window, the page's canvas); none when headless.
class LiveDisplay {
 public:
  virtual ~LiveDisplay() = default;
  // Shows the picture for the blank just reached, waits until that blank is due in real
  // time, and adds the mouse input gathered since the last call. Returns false when the
  // user has closed the window. The wait and the input may be left for the blank's first
  // mouse poll, where `poll` takes them.
  virtual bool refresh(const pc98::Machine& machine, MouseEvent& input) = 0;
  // The program's first mouse poll since the blank: what `refresh` left for it, if anything;
  // false when the user has closed the window.
  virtual bool poll(const pc98::Machine& /*machine*/, MouseEvent& /*input*/) { return true; }
  // The run plays an input script: the hand only adds to it, at the blanks, and nothing
  // waits for the player to start.
  virtual void play_script() {}
  // The run has ended: what the screen is to show from now on, the machine's last picture.
  virtual void show_last(const pc98::Machine& /*machine*/) {}
  // A note for the user, shown for a while over the picture, clear of the game's text.
  virtual void tell(const std::string& /*note*/) {}
  // Fast: the blanks are not waited for (the games before a watched one); their pictures
  // are still shown.
  virtual void set_fast(bool /*fast*/) {}
  // Until the program first reads the mouse (the title), the blanks are not waited for;
  // their pictures are still shown.
  virtual void set_unpaced_title(bool /*unpaced*/) {}
  // A replay is watched: Space pauses and resumes, F held doubles the speed.
  virtual void use_watching_keys() {}
  // Before the machine starts, the replay being watched: game `game` of its run, `band` its
  // words (replay_band). A display without a band of its own tells which game it shows.
  virtual void name_watched(std::uint64_t game, const std::string& /*band*/) {
    tell(tr("watching game %1 of a replay", {std::to_string(game)}));
  }
  // The watched game's results are shown, the replay's input all played: the display offers
  // what to do next, and returns false when the run is to end there (the viewer left, or
  // closed the display); true leaves the machine to go on as it is.
  virtual bool watched_to_end() { return true; }
  // With a score server set, before the machine starts: the player's choice of free play, a
  // ranked run or today's run; nothing if the display was closed meanwhile.
  enum class RunChoice { kFree, kRanked, kDaily };
  virtual std::optional<RunChoice> choose_run() { return RunChoice::kFree; }
  // While `busy` holds (a run being taken on another thread): `note` over the picture, the
  // display's events handled; false if the display was closed meanwhile.
  virtual bool wait_while(const std::function<bool()>& busy, const std::string& /*note*/) {
    while (busy()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return true;
  }
};

}  // namespace host
