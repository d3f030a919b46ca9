// One run of the machine as the host stands in for the box on the desk: its input (the
// script, the live hand, the record), its observers (the frame log, the screenshots, the
// screen at the end), and the one way a run ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "exit_status.h"
#include "input_feed.h"
#include "input_script.h"
#include "machine/machine.h"
#include "options.h"
#include "replay_keeper.h"
#include "replay_recorder.h"
#include "run_observers.h"
#include "score_link.h"
#include "words.h"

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

// How a run ends. Each ends the process with its status.
struct RunEnd {
  // The program's own exit (with its status), or the session's: --until, idle when a
  // headless script has nothing more to say, closed with the window; or an output that
  // failed. The frame log's last line names the first four as they are named here.
  enum class Kind { exit, until, idle, closed, failed };
  static RunEnd finished(Kind kind, int status = 0) { return {kind, status, {}}; }
  // An output that failed: `failure` on standard error, nothing more written, status 3 (or
  // `status`: 2 for a script found wrong as the run read it).
  static RunEnd failed(std::string failure, int status = kOutputFailed) {
    return {Kind::failed, status, std::move(failure)};
  }
  // "exit", "until", "idle" or "closed": the frame log's word for it.
  const char* name() const;

  Kind kind = Kind::exit;
  int status = 0;
  std::string failure;  // for a failed output
};

// Called at every kHeadlessSlice-th blank of a headless run with that blank and the last one
// it may reach: where a front end that shares its thread (the page) lets the rest of it work.
// A plain function: the page sleeps in it through Asyncify, which std::function would hide.
using HeadlessBreak = void (*)(std::uint64_t vblank, std::uint64_t last);
inline constexpr std::uint64_t kHeadlessSlice = 16384;
void set_headless_break(HeadlessBreak take_break);

class Session : public pc98::MachineHooks {
 public:
  // Opens the output files; on a failure returns nothing and sets `error`. The screenshots
  // that the options ask for go through `write_picture`, which the caller has made sure of.
  static std::unique_ptr<Session> open(const Options& options,
                                       std::unique_ptr<InputScriptReader> script,
                                       LiveDisplay* display, PictureWriter write_picture,
                                       std::string& error);

  // Vertical blank 0, at power-on: the first input and the first log line.
  void start(pc98::Machine& machine);

  void on_vblank(pc98::Machine& machine) override;
  void on_poll(pc98::Machine& machine) override;
  void on_idle_poll(pc98::Machine& machine) override;
  void on_exit(pc98::Machine& machine, int status) override;

  // Every end of the run on the host's side: a finished run writes the record's and the
  // log's last lines, the text left on the screen and the display's last picture; then the
  // process ends.
  [[noreturn]] void end_run(const pc98::Machine& machine, const RunEnd& end);

 private:
  Session(const Options& options, std::unique_ptr<InputScriptReader> script, LiveDisplay* display,
          PictureWriter write_picture);
  [[noreturn]] void fail(const std::string& message, int status = kOutputFailed);
  // After each blank's observers: a game that ended is kept as a replay.
  void keep_replays(const pc98::Machine& machine);
  // A note that does not end the run: on standard error and beside the picture.
  void tell(const std::string& line);
  // What the score link has to say, told.
  void tell_news();
  // --make-replay, at the run's end.
  void write_replay();

  Options options_;
  LiveDisplay* display_;
  long start_time_ = 0;
  InputFeed input_;
  RunObservers observers_;
  bool ending_ = false;
  std::unique_ptr<ReplayRecorder> replays_;  // while anything keeps replays
  ReplayKeeper keeper_;                      // a live run's games, kept in its folder
  bool fast_ = false;                        // watching: before the shown game
  std::optional<Replay> last_replay_;
};

}  // namespace host
