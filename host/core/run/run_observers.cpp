/*
 * Puts out what a run shows while it goes and when it stops. open_log comes first, then observe at
 * each blank, then write_end and finish. A failed write goes to failed_, which in a Session ends
 * the process. When the log goes to standard output, the screen's text is not printed, so the two
 * do not mix.
 */
#include "run/run_observers.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "machine/machine.h"
#include "machine/video_memory.h"
#include "picture/picture.h"
#include "text/terminal_text.h"
#include "text/words.h"

namespace host {
namespace {

// Reads errno as it stands, so call it before anything else can change it.
std::string reason() { return std::strerror(errno); }

}  // namespace

RunObservers::RunObservers(const Options& options, bool live, PictureWriter write_picture,
                           OutputFailure failed)
    : options_(options),
      live_(live),
      write_picture_(std::move(write_picture)),
      failed_(std::move(failed)) {}

RunObservers::~RunObservers() {
  // finish leaves log_ null, so this closes only a log that finish never reached; stdout is not
  // ours to close.
  if (log_ && log_ != stdout) std::fclose(log_);
}

bool RunObservers::open_log(std::string& error) {
  // An empty path leaves log_ null and still succeeds: write_log then does nothing.
  if (options_.frame_log_path == "-") {
    log_ = stdout;
  } else if (!options_.frame_log_path.empty()) {
    log_ = std::fopen(options_.frame_log_path.c_str(), "w");
    if (!log_) {
      error = tr("cannot create frame log %1: %2", {options_.frame_log_path, reason()});
      return false;
    }
  }
  return true;
}

void RunObservers::observe(const pc98::Machine& machine) {
  const std::uint64_t now = machine.clock.vblank();
  if (log_) write_log(frame_log_.line(machine), live_);
  std::vector<std::uint8_t> rgb;
  for (const Screenshot& shot : options_.screenshots) {
    if (shot.vblank != now) continue;
    // Drawn for the first shot due at this blank and shared by the rest: two shots at blank 600
    // cost one rendering.
    if (rgb.empty()) {
      rgb.resize(pc98::kPictureBytes);
      pc98::render_picture(machine, now, rgb.data());
    }
    std::string error;
    if (!write_picture_(shot.path, rgb.data(), pc98::VideoMemory::kWidth,
                        pc98::VideoMemory::kHeight, error)) {
      failed_(tr("screenshot at vblank %1: %2", {std::to_string(now), error}));
    }
  }
}

void RunObservers::finish(const pc98::Machine& machine) {
  // Buffered lines may reach the disk only here, so the result of fclose counts. log_ is cleared
  // first because the stream is gone even when closing it fails.
  if (log_ && log_ != stdout && std::fclose(std::exchange(log_, nullptr)) != 0) {
    failed_(tr("cannot write frame log %1: %2", {options_.frame_log_path, reason()}));
  }
  for (const Screenshot& shot : options_.screenshots) {
    // A shot at the last blank itself was taken by observe: in a run ending at 500, one for 501 is
    // told and one for 500 is not.
    if (shot.vblank > machine.clock.vblank()) {
      std::fprintf(stderr, "pemi2: %s\n",
                   terminal_safe(tr("no screenshot %1: the run ended at vblank %2",
                                    {shot.path, std::to_string(machine.clock.vblank())}))
                       .c_str());
    }
  }
  if (log_ != stdout) {
    // What a DOS user would still see on the screen, for the terminal the host runs in.
    std::vector<std::string> rows = text_rows(machine);
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    for (const std::string& row : rows) std::printf("%s\n", row.c_str());
    if (std::fflush(stdout) != 0) failed_(tr("cannot write standard output: %1", {reason()}));
  }
}

void RunObservers::write_log(const std::string& text, bool flush) {
  if (!log_) return;
  if (std::fputs(text.c_str(), log_) == EOF || (flush && std::fflush(log_) != 0)) {
    failed_(log_ == stdout
                ? tr("cannot write the frame log to standard output: %1", {reason()})
                : tr("cannot write frame log %1: %2", {options_.frame_log_path, reason()}));
  }
}

}  // namespace host
