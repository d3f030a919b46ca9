/*
 * Takes one run from blank 0 to the end of the process, as the machine calls its hooks. start does
 * the work of blank 0; on_vblank does that of later blanks, in a fixed order: live input, script,
 * observers, replays, then the tests for an end. Ends go through end_run, which never returns, so
 * code after a call to it or to fail can count on the run still going. A finished run writes its
 * last outputs there; a failed one prints its message and exits at once.
 */
#include "run/session.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "files/durable_file.h"
#include "replay/best_score_file.h"
#include "run/exit_status.h"
#include "run/save_failure.h"
#include "text/terminal_text.h"

namespace host {
namespace {

HeadlessBreak headless_break = nullptr;
// Not owned here. Set it before Session::open, which makes the replay recorder for it; a link set
// later may find no recorder and so get no games.
ScoreLink* the_score_link = nullptr;

// The option wins over the script's time, and the script's over the system clock.
long start_time_of(const Options& options, const InputScriptReader* script) {
  if (options.time) return *options.time;
  if (script && script->time()) return *script->time();
  return static_cast<long>(std::time(nullptr));
}

}  // namespace

void set_score_link(ScoreLink* link) { the_score_link = link; }
ScoreLink* score_link() { return the_score_link; }

// Members are built in the order the header declares them: start_time_ must stay before input_,
// which takes the script away. observers_ keeps a reference to the options, so it gets the
// session's own copy and not the caller's.
Session::Session(const Options& options, std::unique_ptr<InputScriptReader> script,
                 LiveDisplay* display, PictureWriter write_picture)
    : options_(options),
      display_(display),
      start_time_(start_time_of(options, script.get())),
      input_(
          std::move(script), display, [this](const std::string& message) { fail(message); },
          [this](const std::string& message) { fail(message, kBadUsage); }),
      observers_(options_, display != nullptr, std::move(write_picture),
                 [this](const std::string& message) { fail(message); }),
      keeper_(
          ".", [this](const std::string& line) { tell(line); }, {}, best_file_holds) {
  if (display_ && !options_.input_path.empty()) display_->play_script();
}

std::unique_ptr<Session> Session::open(const Options& options,
                                       std::unique_ptr<InputScriptReader> script,
                                       LiveDisplay* display, PictureWriter write_picture,
                                       std::string& error) {
  // The constructor is private, so std::make_unique cannot call it.
  std::unique_ptr<Session> session(
      new Session(options, std::move(script), display, std::move(write_picture)));
  if (!session->observers_.open_log(error)) return nullptr;
  if (display || !options.make_replay_path.empty() || the_score_link) {
    // A watched run is played from its replay, so the hand at the window must not add to it.
    if (!options.watch_path.empty()) session->input_.ignore_hand();
    session->replays_ = std::make_unique<ReplayRecorder>();
    ReplayRecorder* recorder = session->replays_.get();
    session->input_.also_tell([recorder](const MouseEvent& event) { recorder->add(event); });
  }
  if (!options.record_path.empty() &&
      !session->input_.open_record(options.record_path, session->start_time_, error)) {
    return nullptr;
  }
  return session;
}

void Session::start(pc98::Machine& machine) {
  machine.set_start_time(start_time_);
  // The recorder gets the same start time as the machine, before the first input goes in.
  if (replays_) replays_->begin(start_time_);
  if (display_ && !options_.watch_path.empty()) display_->use_watching_keys();
  // With watch_game 3, games 1 and 2 go by fast; with 1 there is nothing to skip. keep_replays
  // sets the speed back.
  fast_ = display_ && options_.watch_game > 1;
  if (fast_) display_->set_fast(true);
  input_.deliver_script(machine);
  observers_.observe(machine);
  keep_replays(machine);
  if (options_.until && *options_.until == 0)
    end_run(machine, RunEnd::finished(RunEnd::Kind::until));
}

void set_headless_break(HeadlessBreak take_break) { headless_break = take_break; }

void Session::on_vblank(pc98::Machine& machine) {
  const bool closed = display_ && !input_.take_live(machine, InputFeed::kAtBlank);
  input_.deliver_script(machine);
  observers_.observe(machine);
  keep_replays(machine);
  if (the_score_link) tell_news();
  if (closed)
    end_run(machine,
            RunEnd::finished(RunEnd::Kind::closed));  // after this blank's line, as a replay has it
  // Watching, the replay's last blank: its results are shown and its input is all played.
  if (display_ && !options_.watch_path.empty() && machine.clock.vblank() == options_.watch_end &&
      !display_->watched_to_end()) {
    end_run(machine, RunEnd::finished(RunEnd::Kind::closed));
  }
  // A headless run is cut off at the longest run; a window plays for as long as it is open.
  const std::uint64_t now = machine.clock.vblank();
  // With --until the limit holds for a window too. Without it, only a headless run stops, at
  // kLongestRun.
  if (options_.until ? now >= *options_.until : !display_ && now >= kLongestRun) {
    end_run(machine, RunEnd::finished(RunEnd::Kind::until));
  }
  // Comes after the tests for an end, so the blank that ends the run takes no break: with --until
  // 16384 the run is over before its first one.
  if (!display_ && headless_break && now % kHeadlessSlice == 0) {
    headless_break(now, options_.until.value_or(kLongestRun));
  }
}

void Session::on_poll(pc98::Machine& machine) {
  // The blank's line is written: the run ends at this blank, as a replay to it does.
  if (display_ && !input_.take_live(machine, InputFeed::kAtPoll)) {
    end_run(machine, RunEnd::finished(RunEnd::Kind::closed));
  }
}

void Session::on_idle_poll(pc98::Machine& machine) {
  // Headless, once the script has nothing more to say, nothing can change any more.
  if (!display_ && input_.script_done()) end_run(machine, RunEnd::finished(RunEnd::Kind::idle));
}

void Session::on_exit(pc98::Machine& machine, int status) {
  end_run(machine, RunEnd::finished(RunEnd::Kind::exit, status));
}

const char* RunEnd::name() const {
  switch (kind) {
    case Kind::exit:
      return "exit";
    case Kind::until:
      return "until";
    case Kind::idle:
      return "idle";
    case Kind::closed:
      return "closed";
    case Kind::failed:
      break;
  }
  // end_run leaves through its failure branch before it asks for a name, so this word does not
  // reach the log.
  return "failed";
}

void Session::end_run(const pc98::Machine& machine, const RunEnd& end) {
  if (end.kind == RunEnd::Kind::failed) {
    std::fprintf(stderr, "pemi2: %s\n", terminal_safe(end.failure).c_str());
    std::exit(end.status);
  }
  // A failure while the run is being finished ends it there, through the branch above.
  if (!ending_) {
    // Set before the first write, so that a second finished end arriving during these steps skips
    // them and goes straight to the exit.
    ending_ = true;
    // Room enough: with a 32-bit status and a 64-bit blank at their longest, the exit line takes
    // 61 characters and its terminator.
    char line[96];
    const auto v = static_cast<unsigned long long>(machine.clock.vblank());
    if (end.kind == RunEnd::Kind::exit) {
      std::snprintf(line, sizeof line, "{\"end\":\"exit\",\"status\":%d,\"v\":%llu}\n", end.status,
                    v);
    } else {
      std::snprintf(line, sizeof line, "{\"end\":\"%s\",\"v\":%llu}\n", end.name(), v);
    }
    input_.record_end(machine);
    // Must come before finish, which closes the log. It is also flushed here, so the line is out
    // even if write_replay fails and ends the process.
    observers_.write_end(line);
    input_.close_record();
    write_replay();
    if (the_score_link) {
      // Before tell_news, so that what the link has to say about its finish is still told.
      the_score_link->finish(!display_);
      tell_news();
    }
    observers_.finish(machine);
    if (display_) display_->show_last(machine);
  }
  // std::exit does not unwind the stack, so closing the files cannot be left to the destructors of
  // objects held there.
  std::exit(end.status);
}

void Session::tell(const std::string& line) {
  // Only the terminal's copy goes through terminal_safe; the display gets the line as it is.
  std::fprintf(stderr, "pemi2: %s\n", terminal_safe(line).c_str());
  if (display_) display_->tell(line);
}

void Session::tell_news() {
  // the_score_link must be set: both callers test it first.
  for (const std::string& line : the_score_link->take_news()) tell(line);
}

void Session::keep_replays(const pc98::Machine& machine) {
  if (!replays_) return;
  // Runs at each blank, since the recorder follows the game from one to the next; it gives a value
  // only when a game has ended.
  auto ended = replays_->observe(machine);
  // Watching: the shown game starts when the results of the one before it are left.
  if (fast_ && replays_->games_ended() + 1 == options_.watch_game && !replays_->at_results()) {
    fast_ = false;
    display_->set_fast(false);
  }
  if (!ended) return;
  if (display_ && options_.watch_path.empty())
    keeper_.keep(ended->replay, ended->new_best, machine.calendar_time());
  // A watched game is neither kept nor sent again, as it came from a replay.
  if (the_score_link && options_.watch_path.empty()) the_score_link->game_ended(ended->replay);
  // Moved last, after the keeper and the link have used it. A later game replaces it, so
  // --make-replay writes the last game that ended.
  last_replay_ = std::move(ended->replay);
}

void Session::write_replay() {
  const std::string& path = options_.make_replay_path;
  if (path.empty()) return;
  // fail does not return, so last_replay_ holds a replay from here on.
  if (!last_replay_) fail(tr("no game ended in this run, so no replay was written to %1", {path}));
  if (const std::string why = unkeepable(*last_replay_); !why.empty()) {
    fail(tr("no replay was written to %1: %2", {path, why}));
  }
  const std::string text = format_replay(*last_replay_);
  // why_not_saved reads errno, so nothing that could change it may come between this call and that
  // one.
  if (!files::write_and_rename(path, text.data(), text.size(), files::Place::kReplace)) {
    fail(tr("cannot write replay %1: %2", {path, why_not_saved(path)}));
  }
}

// A failed output, or a script found wrong as the run read it, ends the run as it stands:
// nothing of the machine is read.
void Session::fail(const std::string& message, int status) {
  end_run(pc98::machine(), RunEnd::failed(message, status));
}

}  // namespace host
