#include "sdl_pacing.h"

#include <chrono>
#include <thread>

namespace host {
namespace {

constexpr double kStall = 0.25;        // seconds late before the blanks start afresh
constexpr double kEventSlack = 0.002;  // wait for events until this close to the blank

}  // namespace

RealTimeBlanks::RealTimeBlanks() : schedule_(SDL_GetPerformanceFrequency()) { restart(); }

void RealTimeBlanks::restart() { schedule_.restart(now()); }

bool RealTimeBlanks::behind() const {
  return now() > schedule_.next_due() + schedule_.whole_period();
}

void RealTimeBlanks::wait(const std::function<void(const SDL_Event&)>& on_event) {
  schedule_.advance();
  const std::uint64_t due = schedule_.next_due();
  if (now() > due + schedule_.ticks(kStall)) {  // the window dragged, the machine asleep
    restart();
    return;
  }
  const double tick_seconds = 1.0 / static_cast<double>(SDL_GetPerformanceFrequency());
  for (std::uint64_t t = now(); t < due; t = now()) {
    const double left = static_cast<double>(due - t) * tick_seconds;
    SDL_Event event;
    if (left > kEventSlack) {
      // Whole milliseconds, cut short so that the last stretch is slept precisely.
      if (SDL_WaitEventTimeout(&event, static_cast<int>((left - kEventSlack) * 1000.0) + 1)) {
        on_event(event);
      }
    } else if (SDL_PollEvent(&event)) {
      on_event(event);
    } else {
      std::this_thread::sleep_for(std::chrono::duration<double>(left));
    }
  }
}

}  // namespace host
