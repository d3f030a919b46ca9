// A game as run_game and start_game leave it, moved on to a full field in round 5: the
// benchmarks of a frame of play start here.
#pragma once

#include "dos/dos_services.h"
#include "game.h"
#include "kit/kit.h"
#include "support/machine_reset.h"

namespace bench {

inline void start_full_field() {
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

}  // namespace bench
