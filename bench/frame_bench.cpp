// One whole frame of play with a full field: 26 balls in round 5, every step of the frame
// from the page flip to the hit test, against writing one page's four planes once.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "dos/dos_services.h"
#include "floor.h"
#include "game.h"
#include "kit/kit.h"
#include "machine/machine.h"
#include "machine/video_memory.h"
#include "support/machine_reset.h"

namespace {

using pc98::VideoMemory;

// A game as run_game and start_game leave it, then moved on to a full field in round 5.
void start_full_field() {
  pc98::reset_machine();
  gfx_open();
  con_clear();
  con_cursor_hide();
  con_fkeys_hide();
  con_25_lines();
  ptr_init();
  ptr_set_speed(8, 8);
  ptr_set_area(0, 0, 639, 399);
  rand_state = 0x2468;
  start_game();
  round_no = 5;
  for (int slot = 0; slot < BALL_SLOTS; ++slot) spawn_ball(slot);
  last_ball = BALL_SLOTS - 1;
  score = 34354.0;
  for (int i = 0; i < 200; ++i) play_frame();  // the balls spread over the field
}

void BM_GameFrame26BallsRound5(benchmark::State& state) {
  start_full_field();
  static std::array<std::uint8_t, VideoMemory::kPlanes * VideoMemory::kPlaneShown> page;
  bench::run_against_floor(
      state, [] { benchmark::DoNotOptimize(play_frame()); },
      [] { bench::write_bytes(page.data(), page.size(), 0); });
}
BENCHMARK(BM_GameFrame26BallsRound5);

}  // namespace
