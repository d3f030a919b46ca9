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

#include "display/live_display.h"
#include "machine/machine.h"
#include "ranked/score_link.h"
#include "replay/replay_keeper.h"
#include "replay/replay_recorder.h"
#include "run/exit_status.h"
#include "run/input_feed.h"
#include "run/input_script.h"
#include "run/options.h"
#include "run/run_observers.h"
#include "text/words.h"

namespace host {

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
