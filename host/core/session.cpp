/*
 * Drives one run of the machine through its hooks. The start handles blank 0 and each later blank
 * repeats the same order: input first, then the observers, then the tests for an end, so a log
 * line or screenshot shows the blank with its input already applied. Live and scripted input both
 * go to the machine's mouse. The run's ends meet in one closing step that works only once; an
 * output that fails during the run skips it and exits at once.
 */
#include "session.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "exit_status.h"
#include "machine/video_memory.h"
#include "picture/picture.h"
#include "terminal_text.h"

namespace host {
namespace {

std::string reason() { return std::strerror(errno); }

}  // namespace

Session::Session(const Options& options, InputScript script, LiveDisplay* display,
                 PictureWriter write_picture)
    : options_(options),
      script_(std::move(script)),
      display_(display),
      write_picture_(std::move(write_picture)) {
  // The first source that has a time wins: the options, then the script, then the host's clock.
  // The chosen value also heads the input record, so a run replayed from it starts at the same
  // time.
  if (options_.time) {
    start_time_ = *options_.time;
  } else if (script_.time) {
    start_time_ = *script_.time;
  } else {
    start_time_ = static_cast<long>(std::time(nullptr));
  }
}

std::unique_ptr<Session> Session::open(const Options& options, InputScript script,
                                       LiveDisplay* display, PictureWriter write_picture,
                                       std::string& error) {
  // The observers call write_picture_ without testing it, so a run with screenshots and no writer
  // has to be refused here.
  if (!options.screenshots.empty() && !write_picture) {
    error = "--screenshot: this build writes no picture files";
    return nullptr;
  }
  std::unique_ptr<Session> session(
      new Session(options, std::move(script), display, std::move(write_picture)));
  if (options.frame_log_path == "-") {
    session->log_ = stdout;
  } else if (!options.frame_log_path.empty()) {
    session->log_ = std::fopen(options.frame_log_path.c_str(), "w");
    if (!session->log_) {
      error = "cannot create frame log " + options.frame_log_path + ": " + reason();
      return nullptr;
    }
  }
  if (!options.record_path.empty()) {
    session->record_ = std::fopen(options.record_path.c_str(), "w");
    if (!session->record_) {
      error = "cannot create input record " + options.record_path + ": " + reason();
      return nullptr;
    }
    // The flush makes a file that cannot be written fail here, where the caller still gets an
    // error, instead of leaving the text in the buffer until the run is under way.
    if (std::fputs(format_time_line(session->start_time_).c_str(), session->record_) == EOF ||
        std::fflush(session->record_) != 0) {
      error = "cannot write input record " + options.record_path + ": " + reason();
      return nullptr;
    }
  }
  return session;
}

// Closes only what finish() did not: that one sets each stream it closes to null. Standard output
// is not ours to close.
Session::~Session() {
  if (log_ && log_ != stdout) std::fclose(log_);
  if (record_) std::fclose(record_);
}

void Session::start(pc98::Machine& machine) {
  machine.set_start_time(start_time_);
  deliver_input(machine);
  observe(machine);
  // Blank 0 is tested here because on_vblank() would first look at the limit one blank later.
  if (options_.until && *options_.until == 0) end(machine, "until", 0);
}

void Session::on_vblank(pc98::Machine& machine) {
  bool closed = false;
  if (display_) {
    MouseEvent live;
    live.vblank = machine.clock.vblank();
    // Starts from the buttons the machine already has, so a refresh that adds nothing compares
    // equal below and leaves no line in the record.
    live.buttons = machine.mouse.buttons();
    closed = !display_->refresh(machine, live);
    if (live.dx || live.dy || live.buttons != machine.mouse.buttons()) {
      machine.mouse.move(live.dx, live.dy);
      machine.mouse.set_buttons(live.buttons);
      record(live);
    }
  }
  deliver_input(machine);
  observe(machine);
  if (closed) end(machine, "closed", 0);  // after this blank's line, as a replay has it
  // A headless run is cut off at the longest run; a window plays for as long as it is open.
  const std::uint64_t now = machine.clock.vblank();
  // With a limit given, it alone decides, and kLongestRun is not looked at.
  if (options_.until ? now >= *options_.until : !display_ && now >= kLongestRun) {
    end(machine, "until", 0);
  }
}

void Session::on_idle_poll(pc98::Machine& machine) {
  // Headless, once the script has nothing more to say, nothing can change any more.
  if (!display_ && next_event_ == script_.events.size()) end(machine, "idle", 0);
}

// Unlike end(), this returns to its caller and does not exit the process itself.
void Session::on_exit(pc98::Machine& machine, int status) {
  char line[96];
  std::snprintf(line, sizeof line, "{\"end\":\"exit\",\"status\":%d,\"v\":%llu}\n", status,
                static_cast<unsigned long long>(machine.clock.vblank()));
  finish(machine, line);
}

void Session::deliver_input(pc98::Machine& machine) {
  const std::uint64_t now = machine.clock.vblank();
  // Relies on events in ascending order, as it stops at the first one still to come. With events
  // at blanks 5, 5 and 9, blank 5 takes two: both moves are applied, and the second one's buttons
  // stand.
  while (next_event_ < script_.events.size() && script_.events[next_event_].vblank <= now) {
    const MouseEvent& event = script_.events[next_event_++];
    machine.mouse.move(event.dx, event.dy);
    machine.mouse.set_buttons(event.buttons);
    if (!display_) record(event);
  }
}

void Session::record(const MouseEvent& event) {
  if (!record_) return;
  // Flushed line by line, so a process that is killed still leaves the events up to then.
  if (std::fputs(format_event_line(event).c_str(), record_) == EOF || std::fflush(record_) != 0) {
    cannot_write("input record " + options_.record_path);
  }
}

void Session::write_log(const std::string& text, bool flush) {
  if (!log_) return;
  if (std::fputs(text.c_str(), log_) == EOF || (flush && std::fflush(log_) != 0)) {
    cannot_write(log_ == stdout ? std::string("the frame log to standard output")
                                : "frame log " + options_.frame_log_path);
  }
}

void Session::cannot_write(const std::string& what) {
  stop("cannot write " + what + ": " + reason());
}

void Session::stop(const std::string& message) {
  report(message);
  std::exit(kOutputFailed);
}

void Session::report(const std::string& message) {
  std::fprintf(stderr, "pemi2: %s\n", terminal_safe(message).c_str());
}

void Session::observe(pc98::Machine& machine) {
  const std::uint64_t now = machine.clock.vblank();
  // In real time, a watcher sees each blank as it comes.
  if (log_) write_log(frame_log_.line(machine), display_ != nullptr);
  // Filled by the first screenshot due at this blank and shared by the rest: two at blank 60 cost
  // one rendering, and a blank with none costs nothing.
  std::vector<std::uint8_t> rgb;
  for (const Screenshot& shot : options_.screenshots) {
    if (shot.vblank != now) continue;
    if (rgb.empty()) {
      rgb.resize(pc98::kPictureBytes);
      pc98::render_picture(machine, now, rgb.data());
    }
    std::string error;
    if (!write_picture_(shot.path, rgb.data(), pc98::VideoMemory::kWidth,
                        pc98::VideoMemory::kHeight, error)) {
      stop("screenshot at vblank " + std::to_string(now) + ": " + error);
    }
  }
}

void Session::end(pc98::Machine& machine, const std::string& why, int status) {
  char line[96];
  std::snprintf(line, sizeof line, "{\"end\":\"%s\",\"v\":%llu}\n", why.c_str(),
                static_cast<unsigned long long>(machine.clock.vblank()));
  finish(machine, line);
  std::exit(status);
}

void Session::finish(pc98::Machine& machine, const std::string& end_line) {
  if (finished_) return;
  // Set before anything is written, so a second call returns at once even if this one did not get
  // to its end.
  finished_ = true;
  // A last line that changes nothing holds a replay until this same blank.
  record(MouseEvent{machine.clock.vblank(), 0, 0, machine.mouse.buttons()});
  write_log(end_line, true);
  // Only a close that succeeds tells that the file is all there.
  if (record_ && std::fclose(std::exchange(record_, nullptr)) != 0) {
    cannot_write("input record " + options_.record_path);
  }
  // The member becomes null before the result is known: a stream must not be closed twice, even
  // after a failed close, and the destructor would try.
  if (log_ && log_ != stdout && std::fclose(std::exchange(log_, nullptr)) != 0) {
    cannot_write("frame log " + options_.frame_log_path);
  }
  for (const Screenshot& shot : options_.screenshots) {
    // A shot at the last blank itself was already taken by observe(). If the run ends at 300, one
    // asked for at 500 is reported and one at 300 is not.
    if (shot.vblank > machine.clock.vblank()) {
      report("no screenshot " + shot.path + ": the run ended at vblank " +
             std::to_string(machine.clock.vblank()));
    }
  }
  // A log on standard output must not have screen text mixed into it. A log file's pointer is null
  // by now, so that case prints. Only the empty rows at the bottom are dropped; those between
  // lines of text stay.
  if (log_ != stdout) {
    // What a DOS user would still see on the screen, for the terminal the host runs in.
    std::vector<std::string> rows = text_rows(machine);
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    for (const std::string& row : rows) std::printf("%s\n", row.c_str());
    if (std::fflush(stdout) != 0) cannot_write("standard output");
  }
  if (display_) display_->show_last(machine);
}

}  // namespace host
