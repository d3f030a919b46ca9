// One whole frame of play with a full field: 26 balls in round 5, every step of the frame
// from the page flip to the hit test, against writing one page's four planes once.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "floor.h"
#include "full_field.h"
#include "game.h"
#include "machine/video_memory.h"

namespace {

using pc98::VideoMemory;

void BM_GameFrame26BallsRound5(benchmark::State& state) {
  bench::start_full_field();
  static std::array<std::uint8_t, VideoMemory::kPlanes * VideoMemory::kPlaneShown> page;
  bench::run_against_floor(
      state, [] { benchmark::DoNotOptimize(play_frame()); },
      [] { bench::write_bytes(page.data(), page.size(), 0); });
}
BENCHMARK(BM_GameFrame26BallsRound5);

}  // namespace
