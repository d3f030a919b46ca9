#include "sdl_pacing.h"

#include <chrono>
#include <thread>

namespace host {
namespace {

constexpr double kEventSlack = 0.002;  // wait for events until this close to the blank

}  // namespace

RealTimeBlanks::RealTimeBlanks() : pacer_(SDL_GetPerformanceFrequency()) { restart(); }

void RealTimeBlanks::restart() { pacer_.restart(now()); }

bool RealTimeBlanks::behind() const { return pacer_.behind(now()); }

void RealTimeBlanks::wait(const std::function<void(const SDL_Event&)>& on_event) {
  const std::uint64_t due = pacer_.next(now());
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
